#pragma once
// One wizard per desktop session. The first instance holds a lock file and
// listens on a local socket named after the main window's class; a later
// start finds the lock taken, connects to the socket, leaves its notice and
// ends without showing anything. The lock settles who is first when two
// start at the same moment; the socket only carries the notice.

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

namespace kestrum::app {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // name "kestrumvipdownload"; the socket lives in the user's runtime folder.
  explicit SingleInstance(const QString& name, QObject* parent = nullptr);

  // Takes the lock; false when another instance holds it. A lock left by a
  // program that has died is taken over.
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
  // A later start knocked. The wizard does nothing with it.
  void Notified();

 private:
  QString path_;
  QLockFile lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace kestrum::app
