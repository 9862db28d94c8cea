#include "app/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kestrum::app {

namespace {
constexpr int kConnectWaitMs = 500;
const QByteArray kNotice = "5120\n";
}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent) {
  // The runtime folder is per user and per session; without one, the name
  // carries the user id so that users on one machine do not meet.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  path_ = QDir(dir).filePath(name + "-" + QString::number(::getuid()));
}

bool SingleInstance::NotifyRunningInstance() {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(kConnectWaitMs)) return false;
  socket.write(kNotice);
  socket.waitForBytesWritten(kConnectWaitMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::Listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left behind by a crashed instance answers no one: remove it.
  QLocalServer::removeServer(path_);
  if (!server_->listen(path_)) return false;
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QLocalSocket::readyRead, s, [s] { s->readAll(); });
      emit Notified();
    }
  });
  return true;
}

}  // namespace kestrum::app
