#include <unistd.h>

#include <QDir>
#include <QStandardPaths>

#include "app/SingleInstance.h"

namespace kestrum::app {

// The runtime folder is per user and per session; without one, the name
// carries the user id so that users on one machine do not meet.
QString InstanceSocketPath(const QString& name) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return QDir(dir).filePath(name + u'-' + QString::number(::getuid()));
}

QString InstanceLockPath(const QString& name) {
  return InstanceSocketPath(name) + QStringLiteral(".lock");
}

void AllowRunningInstanceForward() {}

// Qt's raise and activation are the desktop's whole way.
void TakeForeground(QWidget&) {}

}  // namespace kestrum::app
