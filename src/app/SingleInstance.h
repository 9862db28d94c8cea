#pragma once
// One wizard per desktop session. The first instance holds a lock file and
// listens on a local socket named after the main window's class; a later
// start finds the lock taken, connects to the socket, leaves its notice and
// ends without showing anything. The lock settles who is first when two
// start at the same moment; the socket only carries the notice. Where the
// lock and the socket live differs per system (SingleInstance_posix.cpp,
// SingleInstance_win.cpp).

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;
class QWidget;

namespace kestrum::app {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // name "kestrumvipdownload"; one lock and socket per user and session.
  explicit SingleInstance(const QString& name, QObject* parent = nullptr);

  // Takes the lock; false when another instance holds it. A lock left by a
  // program that has died is taken over, also when it bears our process id.
  bool Acquire();
  // Gives the lock up, for a program that replaces this process.
  void Release();
  // True when another instance listens; it has been notified then.
  bool NotifyRunningInstance();
  // Starts listening, replacing a socket left behind; call it only while
  // holding the lock. False when the socket cannot be made (we run anyway).
  bool Listen();

  QString SocketPath() const { return path_; }

 Q_SIGNALS:
  // A later start knocked; the wizard shows itself (ShowRunningInstance).
  void Notified();

 private:
  QString path_;
  QLockFile lock_;
  QLocalServer* server_ = nullptr;
};

// Per system. The socket's name and the lock file's path for `name`.
QString InstanceSocketPath(const QString& name);
QString InstanceLockPath(const QString& name);
// Called by a later start before it knocks: on Windows only the program in
// the foreground may hand the foreground on.
void AllowRunningInstanceForward();
// What the running instance does when knocked: the seller who starts it
// again looks for the window, so it comes back (restored when minimised),
// raised and active.
void ShowRunningInstance(QWidget& window);
// Per system: what it takes beyond Qt to give the window the foreground.
void TakeForeground(QWidget& window);

}  // namespace kestrum::app
