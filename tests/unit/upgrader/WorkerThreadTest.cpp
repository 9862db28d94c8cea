/*
 * Tests TauCustomThread, which runs a job on a worker thread and hands its notifications to the UI
 * thread of a platform::LoopDispatcher. Each test sets a job, which gets a TauEventThread for
 * calling Synchronize and Terminated, and may set completion and exception hooks. It then calls
 * Run on the UI thread and pumps the UI loop until the job has ended. Resetting the component on
 * the UI thread is the destruction path, and several tests check that it silences the worker and
 * joins it. Other tests cover waiting with and without a limit, the priority mapping, and freeing
 * the owner after completion.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/LoopDispatcher.h"
#include "upgrader/WorkerThread.h"

namespace kestrum::upgrader {
namespace {

// Blocks a job until the test lets it go or the worker is told to stop.
class Gate {
 public:
  void Open() { open_ = true; }
  // Polls every millisecond instead of blocking, so a job parked here also leaves as soon as its
  // worker is told to stop; the second-Run and wait-limit tests rely on that way out.
  void Wait(TauEventThread& worker) const {
    while (!open_ && !worker.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  // Atomic because the test thread sets it while the job reads it on the worker thread.
  std::atomic<bool> open_{false};
};

class WorkerThreadTest : public ::testing::Test {
 protected:
  // Built bound to ui, so every Synchronize call and hook is delivered through that dispatcher's
  // loop.
  void SetUp() override { component = std::make_unique<TauCustomThread>(ui); }
  void TearDown() override {
    // Destruction happens on the UI thread, where the tests also call Run; tests that already
    // reset the component leave an empty pointer, and resetting it again does nothing.
    ui.RunAndWait([&] { component.reset(); });
  }
  // Runs on the UI thread until the current job has ended.
  void WaitForEnd() {
    // Pumps the UI loop instead of sleeping, so queued notifications and the completion hook can
    // still run; the loop stops only when the component has stopped executing and the hook has set
    // ended.
    ui.RunAndWait([&] { ui.RunUntil([&] { return !component->Executing() && ended; }, {}); });
  }

  platform::LoopDispatcher ui;
  std::unique_ptr<TauCustomThread> component;
  // Atomic because the completion hook sets it while another thread may be reading it; tests with
  // several runs clear it between cases.
  std::atomic<bool> ended{false};
};

TEST_F(WorkerThreadTest, NotificationsRunOnTheUiThreadWhileTheWorkerWaits) {
  std::vector<std::string> seen;  // written on the UI thread only
  component->SetJob([&](TauEventThread& worker) {
    int value = 0;
    // Synchronize returns only after the lambda has run on the UI thread, so value is already 42
    // when the next notification copies it.
    worker.Synchronize([&] {
      seen.push_back(ui.IsUiThread() ? "ui" : "worker");
      value = 42;
    });
    // The notification has returned before Synchronize does.
    worker.Synchronize([&, value] { seen.push_back("after " + std::to_string(value)); });
  });
  component->SetCompletionHook([&] {
    seen.push_back("completion");
    ended = true;
  });
  // Without WaitThread, Run only starts the job and returns true without waiting for it.
  ui.RunAndWait([&] { EXPECT_TRUE(component->Run()); });
  WaitForEnd();
  // The first notification ran on the UI thread, the second saw 42, and the completion hook came
  // last.
  ui.RunAndWait([&] { EXPECT_EQ(seen, (std::vector<std::string>{"ui", "after 42", "completion"})); });
}

TEST_F(WorkerThreadTest, ExceptionsGoToTheExceptionHook) {
  struct Case {
    bool handle;
    std::vector<std::string> expected;
  } cases[] = {
      // A notification's exception is dropped when handled; else the job sees it.
      {true, {"job: no rethrow", "hook: job failed", "completion"}},
      {false, {"job: notification failed", "hook: job failed", "completion"}},
  };
  // With HandleExceptions set, the throwing notification is swallowed and the job goes on to
  // record "job: no rethrow". Without it, the exception comes back out of Synchronize into the
  // job's catch. In both cases the job then throws "job failed", which reaches the exception hook
  // before completion.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    std::vector<std::string> seen;
    // The same component runs once per case, so the end flag from the previous case must be
    // cleared.
    ended = false;
    component->HandleExceptions = c.handle;
    component->SetJob([&](TauEventThread& worker) {
      try {
        worker.Synchronize([] { throw std::runtime_error("notification failed"); });
        worker.Synchronize([&] { seen.push_back("job: no rethrow"); });
      } catch (const std::exception& e) {
        worker.Synchronize([&] { seen.push_back(std::string("job: ") + e.what()); });
      }
      // The job's own exception always ends it; the expected lists show the hook sees it before
      // the completion hook runs.
      throw std::runtime_error("job failed");
    });
    component->SetExceptionHook([&](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        seen.push_back(std::string("hook: ") + e.what());
      }
    });
    component->SetCompletionHook([&] {
      seen.push_back("completion");
      ended = true;
    });
    ui.RunAndWait([&] { component->Run(); });
    WaitForEnd();
    ui.RunAndWait([&] { EXPECT_EQ(seen, c.expected); });
  }
}

// A second Run while the first job is still blocked must stop the first worker. Terminated turns
// true for it, its notification is never delivered, and only one completion hook runs.
TEST_F(WorkerThreadTest, RunTwiceLetsTheFirstJobGoAndSilencesIt) {
  std::atomic<int> firstNotified{0};
  std::atomic<bool> firstSawStop{true};  // stays so when it never started
  std::atomic<int> completions{0};
  Gate gate;
  component->SetCompletionHook([&] {
    ++completions;
    ended = true;
  });
  ui.RunAndWait([&] {
    component->SetJob([&](TauEventThread& worker) {
      gate.Wait(worker);
      firstSawStop = worker.Terminated();
      worker.Synchronize([&] { ++firstNotified; });
    });
    component->Run();
    // Replaces the job and calls Run again while the first worker is still parked on the gate; the
    // expectations below show this sets the first worker's Terminated.
    component->SetJob([&](TauEventThread& worker) { gate.Wait(worker); });
    component->Run();
  });
  // Releases the second job; the first may already have left through Terminated.
  gate.Open();
  WaitForEnd();
  ui.RunAndWait([&] { component.reset(); });  // joins the first job too
  EXPECT_TRUE(firstSawStop);
  EXPECT_EQ(firstNotified, 0);
  // Only the second job's completion hook runs; the silenced first job adds none.
  EXPECT_EQ(completions, 1);
}

TEST_F(WorkerThreadTest, DestructionSuppressesNotificationsAndReturns) {
  std::atomic<int> calls{0};
  std::atomic<bool> notifying{false};
  component->SetJob([&](TauEventThread& worker) {
    // Keeps the worker calling Synchronize until destruction asks it to stop, so the reset below
    // lands while notifications are still in flight.
    while (!worker.Terminated()) {
      notifying = true;
      worker.Synchronize([&] { ++calls; });
    }
    // Notifications after the end are not delivered, and return normally.
    worker.Synchronize([&] { ++calls; });
  });
  ui.RunAndWait([&] { component->Run(); });
  while (!notifying) std::this_thread::yield();
  int atDestruction = 0;
  ui.RunAndWait([&] {
    component.reset();
    // Read on the UI thread right after the reset, so any notification delivered later would raise
    // calls above this.
    atDestruction = calls;
  });
  ui.RunAndWait([] {});  // anything the worker queued has run by now
  EXPECT_EQ(calls, atDestruction);
}

TEST_F(WorkerThreadTest, WaitLimitAsksWhetherToStop) {
  // With WaitThread and a 100 ms limit, Run waits for the job; the job is parked on the gate, so
  // the limit expires and the handler is asked exactly once whether to stop.
  for (bool terminate : {true, false}) {
    SCOPED_TRACE(terminate);
    Gate gate;
    std::atomic<bool> sawStop{terminate};  // a killed job may never have started
    std::atomic<bool> finished{false};
    int asked = 0;
    component->WaitThread = true;
    component->WaitTimeout = 100;
    component->SetJob([&](TauEventThread& worker) {
      gate.Wait(worker);
      sawStop = worker.Terminated();
      finished = true;
    });
    component->OnWaitTimeoutExpired = [&](TauCustomThread&, bool& t) {
      ++asked;
      t = terminate;
    };
    bool result = false;
    ui.RunAndWait([&] { result = component->Run(); });
    EXPECT_EQ(asked, 1);
    // Run reports false when the handler chose to terminate, and true when it let the job go on.
    EXPECT_EQ(result, !terminate);
    gate.Open();
    while (!terminate && !finished) std::this_thread::yield();
    ui.RunAndWait([&] { component.reset(); });  // joins the job before the gate goes
    EXPECT_EQ(sawStop, terminate);
    // The reset above destroyed the component, so the next case needs a fresh one.
    component = std::make_unique<TauCustomThread>(ui);
  }
}

// Run is called on the UI thread and waits with no limit, yet all three notifications arrive
// before it returns. The wait therefore keeps serving Synchronize calls instead of deadlocking.
TEST_F(WorkerThreadTest, WaitWithoutLimitDeliversNotificationsMeanwhile) {
  // A plain int is enough because only the UI thread writes it.
  int notified = 0;
  component->WaitThread = true;
  component->SetJob([&](TauEventThread& worker) {
    for (int i = 0; i < 3; ++i) worker.Synchronize([&] { ++notified; });
  });
  ui.RunAndWait([&] {
    EXPECT_TRUE(component->Run());
    EXPECT_EQ(notified, 3);
  });
}

TEST_F(WorkerThreadTest, PrioritiesMapBothWaysAndReachTheThread) {
  const struct {
    TThreadPriority priority;
    int value;
  } table[] = {{TThreadPriority::tpIdle, -15},       {TThreadPriority::tpLowest, -2}, {TThreadPriority::tpLower, -1},
               {TThreadPriority::tpNormal, 0},       {TThreadPriority::tpHigher, 1},  {TThreadPriority::tpHighest, 2},
               {TThreadPriority::tpTimeCritical, 15}};
  // Each row is checked both ways, so the mapping is a bijection on these seven values.
  for (const auto& row : table) {
    EXPECT_EQ(PlatformPriorityOf(row.priority), row.value);
    EXPECT_EQ(PriorityFromPlatform(row.value), row.priority);
  }
  component->SetPlatformPriority(-2);
  EXPECT_EQ(component->Priority(), TThreadPriority::tpLowest);
  // 7 is not in the table and reads back as tpNormal.
  component->SetPlatformPriority(7);
  EXPECT_EQ(component->Priority(), TThreadPriority::tpNormal);

  // Lowering needs no privilege, so the job sees its nice value.
  std::atomic<int> nice{-100};
  // tpLower maps to platform value -1, which the last check turns into nice 5.
  component->SetPriority(TThreadPriority::tpLower);
  component->WaitThread = true;
  component->SetJob(
      [&](TauEventThread&) { nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); });
  // WaitThread makes Run return only after the job has stored nice.
  ui.RunAndWait([&] { component->Run(); });
  EXPECT_EQ(nice, NiceOfPlatformPriority(-1));
  EXPECT_EQ(NiceOfPlatformPriority(-1), 5);
}

TEST_F(WorkerThreadTest, FreeOwnerOnTerminateDestroysTheOwnerAfterCompletion) {
  std::atomic<bool> completed{false};
  component->FreeOwnerOnTerminate = true;
  component->SetJob([](TauEventThread&) {});
  component->SetCompletionHook([&] { completed = true; });
  // Resetting the component from inside the hook stands for the owner destroying itself and its
  // thread object.
  component->OnDestroyOwner = [&] { component.reset(); };  // the owner takes the component with it
  ui.RunAndWait([&] { component->Run(); });
  // Pumps until the owner hook has emptied the pointer, which the test expects to happen only
  // after completion.
  ui.RunAndWait([&] { ui.RunUntil([&] { return component == nullptr; }, {}); });
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace kestrum::upgrader
