#pragma once
// Finding the wizard's windows and acting on a modal one, for the GUI tests
// and for the tour of the wizard under Wine (whose Qt has no Qt Test).

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace kestrum::test {

// Runs `act` on the modal window of that name once it is up, from inside its
// own event loop. Up means shown and activated: the window system activates a
// window a little after the show, later still on a busy machine, and a key
// pressed before that has no focused control to go to. A window that is never
// activated is acted on after a while all the same, so that a test of
// activation fails rather than hangs.
inline void WhenModal(const char* name, std::function<void(QWidget&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  auto shownFor = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, name, act, shownFor] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->objectName() != QLatin1String(name) || !modal->isVisible()) return;
    if (QApplication::activeWindow() != modal && ++*shownFor < 600) return;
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
