#pragma once
// Finding and driving the upgrader's windows in the GUI tests.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "upgrader/UpgraderMessages.h"

namespace kestrum::test {

inline QString Utf8(const std::string& text) {
  return QString::fromStdString(text);
}
inline QString Msg(int k) {
  return Utf8(upgrader::Message(k));
}

// Runs `act` on the modal window of that name once it is up, from inside its
// own event loop.
inline void WhenModal(const char* name, std::function<void(QWidget&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->objectName() != QLatin1String(name) || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*modal);
  });
  timer->start();
}

template <class T>
T* Child(QWidget& window, const char* name) {
  T* child = window.findChild<T*>(QLatin1String(name));
  if (child == nullptr) qFatal("no control %s", name);
  return child;
}

inline QWidget* ProgressWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("TauAutoUpgraderWizardForm") && w->isVisible()) return w;
  return nullptr;
}

}  // namespace kestrum::test
