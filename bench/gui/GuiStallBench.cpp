// How long the wizard's UI thread is ever kept from its event loop while a
// large package loads and while a move runs. A timer ticks every 5 ms; the
// longest gap between ticks is the worst stall.
//   kestrum-bench-gui PACKAGE.csv [MOVE_SECONDS]

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <cstdio>

#include "TestSupport.h"
#include "app/Dialogs.h"
#include "app/TfrmMain.h"
#include "service/PhotoService.h"
#include "service/ServiceConfig.h"

using namespace kestrum;
using namespace kestrum::app;

namespace {

// Measures the longest gap between consecutive timer ticks since Start, in milliseconds.
class StallProbe {
 public:
  StallProbe() {
    timer_.setInterval(5);
    // Each tick records its elapsed time and keeps the largest gap since the previous tick. Ticks
    // at 5, 10 and 130 ms give a worst gap of 120.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      worst_ = std::max(worst_, now - last_);
      last_ = now;
    });
  }
  // worst_ and last_ are reset together with the clock, so the first gap is measured from Start
  // itself.
  void Start() {
    worst_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  // A stall still under way at Stop, which has not yet ended with a tick, is not counted.
  qint64 Stop() {
    timer_.stop();
    return worst_;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0, worst_ = 0;
};

template <typename T>
T* Named(QObject* parent, const char* name) {
  // Controls are found by object name. A missing one stops the program through qFatal, so callers
  // never get a null pointer.
  T* child = parent->findChild<T*>(QLatin1String(name));
  if (!child) qFatal("no control named %s", name);
  return child;
}

// Runs the event loop in slices of up to 20 ms until done returns true or the timeout passes. A
// timeout ends the wait silently.
void WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kestrum-bench-gui PACKAGE.csv [MOVE_SECONDS]\n");
    return 2;
  }
  // This is set before the QApplication is constructed, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int moveSeconds = argc > 2 ? std::atoi(argv[2]) : 15;

  test::TempDir dir;
  // The service is built from an inline config with one demo account and keeps its data under the
  // temporary folder. Port 0 in Start lets the system pick a free port, which BaseUrl then
  // reports.
  service::PhotoService standIn(
      service::ParseServiceConfig(R"({"accounts": [{"user": "demo", "password": "demo"}]})", dir.path()), dir / "data");
  standIn.Start("127.0.0.1", 0);

  Dialogs::ResetForTests();
  RunTables tables;
  WizardSetup setup;
  setup.config.serviceUrl = standIn.BaseUrl();
  setup.settingsFile = dir / "settings.conf";
  TfrmMain w(tables, setup);
  w.show();
  StallProbe probe;
  auto* pages = Named<QStackedWidget>(&w, "PageControl");
  auto* next = Named<QPushButton>(&w, "btnNext");
  auto* selectFile = Named<QPushButton>(&w, "btnSelectFile");

  Named<QLineEdit>(&w, "edtUser")->setText(QStringLiteral("demo"));
  Named<QLineEdit>(&w, "edtPass")->setText(QStringLiteral("demo"));
  next->click();
  // Waits up to 10 s for the login to move the wizard onto the page with index tabpageLoginTaobao.
  WaitUntil([&] { return pages->currentIndex() == tabpageLoginTaobao; }, 10000);

  Dialogs::SetNextFileName(QString::fromLocal8Bit(argv[1]));
  QElapsedTimer clock;
  clock.start();
  // The probe starts just before the click, so the worst stall covers the whole load.
  probe.Start();
  selectFile->click();
  // The load counts as finished once the window reports it is no longer loading and the select
  // button is enabled again, with a 120 s cap.
  WaitUntil([&] { return !w.IsLoading() && selectFile->isEnabled(); }, 120000);
  const qint64 loadStall = probe.Stop();
  std::printf("load of %d items: %.2f s, worst UI stall %lld ms (goal <= 100)\n", tables.baobeiCount,
              clock.elapsed() / 1000.0, static_cast<long long>(loadStall));

  next->click();  // album page
  next->click();  // start the move
  probe.Start();
  clock.restart();
  // The wait stops when the move ends or after moveSeconds. The outer timeout is 5 s longer, so
  // the elapsed-time check normally ends it.
  WaitUntil([&] { return !w.IsMoving() || clock.elapsed() > moveSeconds * 1000; }, moveSeconds * 1000 + 5000);
  const qint64 moveStall = probe.Stop();
  int settled = 0;
  // An item counts as settled when its status is anything other than "0".
  for (const auto& item : tables.baobeiList) settled += item.status != "0";
  std::printf("move for %.1f s (%d items settled): worst UI stall %lld ms (goal <= 100)\n", clock.elapsed() / 1000.0,
              settled, static_cast<long long>(moveStall));

  Dialogs::SetNextAnswer(QMessageBox::Yes);
  w.close();
  standIn.Stop();
  return 0;
}
