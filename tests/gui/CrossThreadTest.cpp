// The wizard's one way across threads: what a worker may rely on when the
// window stops serving it, and what a page may rely on when it goes away.

#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/AsyncTask.h"
#include "app/UiCaller.h"
#include "upgrader/HttpDownloader.h"

using namespace kestrum;
using namespace kestrum::app;
using namespace std::chrono_literals;

class CrossThreadTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A waiting request made on the UI thread itself: its events need that
  // thread, so the wait must keep it serving rather than block it.
  void AWaitOnTheUiThreadKeepsServing() {
    QObject context;
    UiCaller ui(&context);
    QVERIFY(ui.IsUiThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = ui.IsUiThread(); }).join();
    QVERIFY(!elsewhere);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("release.txt"));
    {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("new release");
    }
    upgrader::TauCustomHTTP http(ui);
    http.URL = "file://" + file.toStdString();
    std::string got;
    http.OnDone = [&](upgrader::TauCustomHTTP&, const std::string&, const std::string& data, uint64_t) { got = data; };
    QVERIFY(http.StartRequest(0, 0, true));
    QCOMPARE(QString::fromStdString(got), QStringLiteral("new release"));

    // A limit ends a wait whose condition never holds.
    QVERIFY(!ui.RunUntil([] { return false; }, 20ms));
  }

  // Posted and waited calls from one worker run in the order they were made,
  // and a waited call's answer comes back.
  void CallsKeepTheirOrder() {
    QObject context;
    UiCaller ui(&context);
    QStringList seen;
    std::optional<int> answer;
    std::thread worker([&] {
      for (int i = 0; i < 3 * UiCaller::kMaxQueued; ++i) ui.Post([&seen, i] { seen << QString::number(i); });
      answer = platform::Ask(ui, [&seen] {
        seen << QStringLiteral("asked");
        return 42;
      });
      ui.Post([&seen] { seen << QStringLiteral("after"); });
    });
    QTRY_VERIFY(seen.size() == 3 * UiCaller::kMaxQueued + 2);
    worker.join();
    QCOMPARE(answer, std::optional<int>(42));
    for (int i = 0; i < 3 * UiCaller::kMaxQueued; ++i) QCOMPARE(seen[i], QString::number(i));
    QCOMPARE(seen.mid(3 * UiCaller::kMaxQueued), (QStringList{QStringLiteral("asked"), QStringLiteral("after")}));
  }

  // From the UI thread itself, Post runs at once and PostLater only after the
  // current call has returned (an event handler finishes first).
  void PostLaterWaitsForTheCurrentCall() {
    QObject context;
    UiCaller ui(&context);
    QStringList seen;
    ui.PostLater([&seen] { seen << QStringLiteral("later"); });
    ui.Post([&seen] { seen << QStringLiteral("now"); });
    seen << QStringLiteral("returned");
    QTRY_COMPARE(seen, (QStringList{QStringLiteral("now"), QStringLiteral("returned"), QStringLiteral("later")}));
  }

  // A worker waiting for a screen that no longer serves it is let go at
  // once, whether it waits for an answer or for room to post.
  void AbandonLetsWaitingWorkersGo_data() {
    QTest::addColumn<bool>("posting");
    QTest::newRow("waiting for an answer") << false;
    QTest::newRow("waiting for room to post") << true;
  }
  void AbandonLetsWaitingWorkersGo() {
    QFETCH(bool, posting);
    QObject context;
    UiCaller ui(&context);
    std::atomic<bool> returned{false};
    std::optional<int> answer = 1;
    bool ran = false;
    std::thread worker([&] {
      if (posting) {
        for (int i = 0; i <= UiCaller::kMaxQueued; ++i) ui.Post([&ran] { ran = true; });
      } else {
        answer = platform::Ask(ui, [&ran] {
          ran = true;
          return 2;
        });
      }
      returned = true;
    });
    std::this_thread::sleep_for(50ms);  // the UI thread is busy: nothing is served
    QVERIFY(!returned);
    // No time-out lets it go otherwise: a worker that Abandon() does not wake
    // hangs here, and the test run's own limit reports it.
    ui.Abandon();
    worker.join();
    QCoreApplication::processEvents();                         // what was queued is dropped, not run
    QVERIFY(!ran);
    if (!posting) QCOMPARE(answer, std::nullopt);
  }

  // A task's result reaches its context, and never a context that is gone.
  void ResultsReachOnlyALiveContext() {
    AsyncTask task;
    int got = 0;
    {
      QObject context;
      task.Start(
          &context, [] { return 7; }, [&](int r) { got = r; });
      QTRY_COMPARE(got, 7);
      QVERIFY(!task.IsPending());
    }
    auto context = std::make_unique<QObject>();
    std::atomic<bool> release{false};
    task.Start(
        context.get(),
        [&] {
          while (!release) std::this_thread::sleep_for(1ms);
          return 8;
        },
        [&](int r) { got = r; });
    QVERIFY(task.IsPending());
    context.reset();
    release = true;
    task.Wait();
    QCoreApplication::processEvents();
    QCOMPARE(got, 7);
  }

  void RunAndWaitKeepsTheLoopTurning() {
    bool served = false;
    QTimer::singleShot(0, [&] { served = true; });
    const int result = AsyncTask::RunAndWait([&] {
      std::this_thread::sleep_for(50ms);
      return 3;
    });
    QCOMPARE(result, 3);
    QVERIFY(served);
  }
};

QTEST_GUILESS_MAIN(CrossThreadTest)
#include "CrossThreadTest.moc"
