#pragma once
// One wizard per desktop session. The first instance listens on a local
// socket named after the main window's class; a later start connects to it,
// leaves its notice and ends without showing anything.

#include <QObject>
#include <QString>

class QLocalServer;

namespace kestrum::app {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // name "kestrumvipdownload"; the socket lives in the user's runtime folder.
  explicit SingleInstance(const QString& name, QObject* parent = nullptr);

  // True when another instance already runs; it has been notified then.
  bool NotifyRunningInstance();
  // Starts listening; false when the socket cannot be made (we run anyway).
  bool Listen();

  QString SocketPath() const { return path_; }

 signals:
  // A later start knocked. The wizard does nothing with it.
  void Notified();

 private:
  QString path_;
  QLocalServer* server_ = nullptr;
};

}  // namespace kestrum::app
