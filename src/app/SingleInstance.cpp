#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace kestrum::app {

namespace {
constexpr int kConnectWaitMs = 500;
const QByteArray kNotice = QByteArrayLiteral("5120\n");
}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), path_(InstanceSocketPath(name)), lock_(InstanceLockPath(name)) {
  lock_.setStaleLockTime(0);  // only a dead owner makes the lock stale, never its age
}

bool SingleInstance::Acquire() {
  if (lock_.isLocked() || lock_.tryLock(0)) return true;
  // A lock naming this very process was left by a dead one that had the
  // same id (Wine gives the same ids again after a restart; Windows and
  // containers reuse them too), and Qt takes its owner for alive: no later
  // start would ever show a window. It can only be removed when no live
  // holder keeps it open, which a second instance in this process does.
  qint64 pid = 0;
  QString host, app;
  if (lock_.getLockInfo(&pid, &host, &app) && pid == QCoreApplication::applicationPid() && lock_.removeStaleLockFile())
    return lock_.tryLock(0);
  return false;
}

void SingleInstance::Release() {
  if (lock_.isLocked()) lock_.unlock();
}

bool SingleInstance::NotifyRunningInstance() {
  AllowRunningInstanceForward();
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(kConnectWaitMs)) return false;
  socket.write(kNotice);
  socket.waitForBytesWritten(kConnectWaitMs);
  socket.disconnectFromServer();
  return true;
}

void ShowRunningInstance(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
  TakeForeground(window);
}

bool SingleInstance::Listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // The lock is ours, so a socket here was left behind by a crashed instance.
  QLocalServer::removeServer(path_);
  if (!server_->listen(path_)) return false;
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QLocalSocket::readyRead, s, [s] { s->readAll(); });
      Q_EMIT Notified();
    }
  });
  return true;
}

}  // namespace kestrum::app
