#include <windows.h>

#include <QDir>
#include <QWidget>

#include "app/SingleInstance.h"

namespace kestrum::app {
namespace {

// Pipe names are machine-wide: the session and the user keep two sellers on
// one terminal server apart.
QString SessionAndUser() {
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  wchar_t user[257] = {};
  DWORD size = 257;
  if (!::GetUserNameW(user, &size)) user[0] = L'\0';
  return QString::number(session) + u'-' + QString::fromWCharArray(user);
}

}  // namespace

// QLocalServer makes this a named pipe, \\.\pipe\<name>.
QString InstanceSocketPath(const QString& name) {
  return name + u'-' + SessionAndUser();
}

// The temporary folder is the user's own.
QString InstanceLockPath(const QString& name) {
  return QDir(QDir::tempPath()).filePath(name + u'-' + SessionAndUser() + QStringLiteral(".lock"));
}

// The later start was just started by the seller, so it holds the right to
// the foreground and may give it to the running instance.
void AllowRunningInstanceForward() {
  ::AllowSetForegroundWindow(ASFW_ANY);
}

// Qt's activation only flashes the task bar button of a window in the background.
void TakeForeground(QWidget& window) {
  ::SetForegroundWindow(reinterpret_cast<HWND>(window.winId()));
}

}  // namespace kestrum::app
