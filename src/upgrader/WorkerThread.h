#pragma once
// The upgrader's thread framework: a worker object runs one job on a thread
// of its own, and a component starts it, may wait for it while the UI thread
// keeps serving, and hands every notification to the UI thread while the
// worker waits for it to return.
//
// Threads cannot be stopped from outside portably, so Kill abandons a worker:
// its notifications are suppressed from then on, a waiting Synchronize is let
// go, and a fresh worker takes its place. The abandoned job runs on until it
// next looks at Terminated(); the component joins it when it is destroyed, so
// nothing the job touches has gone while it runs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/UiDispatcher.h"

namespace kestrum::upgrader {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The priority values the component's callers know (-15, -2, -1, 0, 1, 2, 15).
int PlatformPriorityOf(TThreadPriority priority);
// Back through the same table; a value not in it reads as tpNormal.
TThreadPriority PriorityFromPlatform(int value);
// The Linux nice value a thread of that priority value runs at.
int NiceOfPlatformPriority(int value);

class TauEventThread;
using TauJob = std::function<void(TauEventThread& worker)>;
using TauExceptionHook = std::function<void(std::exception_ptr error)>;
using TauCompletionHook = std::function<void()>;

// One worker: one thread, one job. Shared between the component and its
// thread, so an abandoned thread never outlives what it uses.
class TauEventThread : public std::enable_shared_from_this<TauEventThread> {
 public:
  explicit TauEventThread(platform::UiDispatcher& ui) : ui_(ui) {}
  ~TauEventThread();
  TauEventThread(const TauEventThread&) = delete;
  TauEventThread& operator=(const TauEventThread&) = delete;

  // From the job's thread: runs fn on the UI thread and returns when it has
  // returned. Does nothing once the worker is abandoned. An exception fn
  // throws is raised again here only when exceptions are not handled.
  void Synchronize(const std::function<void()>& fn);

  bool Terminated() const { return terminated_.load(); }
  void Terminate();
  bool Executing() const { return executing_.load(); }
  bool Suspended() const { return suspended_.load(); }
  bool Abandoned() const { return abandoned_.load(); }
  // The thread was started and has not yet ended.
  bool Running() const { return resumed_.load() && !finished_.load(); }
  bool Finished() const { return finished_.load(); }

  int ReturnValue() const { return returnValue_.load(); }
  void SetReturnValue(int value) { returnValue_.store(value); }

  int PlatformPriority() const { return priority_.load(); }
  // Any value; the thread runs at the nice value of the nearest table entry.
  void SetPlatformPriority(int value);
  TThreadPriority Priority() const { return PriorityFromPlatform(PlatformPriority()); }
  void SetPriority(TThreadPriority priority) { SetPlatformPriority(PlatformPriorityOf(priority)); }

 private:
  friend class TauCustomThread;
  struct Hooks {
    TauJob job;
    TauExceptionHook onException;
    TauCompletionHook onCompletion;
  };

  // Starts the thread; the hooks are fixed from here on.
  void Resume(Hooks hooks, bool handleExceptions);
  // Suppresses every later notification, lets a waiting Synchronize go and
  // asks the job to stop. UI thread only.
  void Abandon();
  void Join();
  void ThreadMain();
  void ApplyPriority();

  platform::UiDispatcher& ui_;
  Hooks hooks_;
  bool handleExceptions_ = true;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> suspended_{true};
  std::atomic<bool> resumed_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> abandoned_{false};
  std::atomic<int> returnValue_{0};
  std::atomic<int> priority_{0};
  std::atomic<int> tid_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
};

class TauCustomThread {
 public:
  explicit TauCustomThread(platform::UiDispatcher& ui);
  virtual ~TauCustomThread();
  TauCustomThread(const TauCustomThread&) = delete;
  TauCustomThread& operator=(const TauCustomThread&) = delete;

  // The hooks a run uses; they carry over to every fresh worker.
  void SetJob(TauJob job) { hooks_.job = std::move(job); }
  void SetExceptionHook(TauExceptionHook hook) { hooks_.onException = std::move(hook); }
  void SetCompletionHook(TauCompletionHook hook) { hooks_.onCompletion = std::move(hook); }

  // Starts the job on a fresh worker. Without WaitThread it returns true at
  // once; with it, it returns when the job has ended (true) or, after
  // WaitTimeout, as OnWaitTimeoutExpired decides. UI thread.
  bool Run();
  void Terminate();
  void Kill();
  // No portable way freezes a thread: the worker's notifications stop and
  // the job is asked to end.
  void Suspend();
  // For code that has no worker at hand; jobs use the worker handed to them.
  void Synchronize(const std::function<void()>& fn);

  bool Executing() const;
  bool Terminated() const;
  bool Suspended() const;
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority priority);
  int PlatformPriority() const;
  void SetPlatformPriority(int value);

  platform::UiDispatcher& Ui() const { return ui_; }

  bool HandleExceptions = true;
  bool FreeOwnerOnTerminate = false;
  bool WaitThread = false;
  uint32_t WaitTimeout = 0;  // milliseconds, 0: no limit
  // Sender, var Terminate (true on entry: kill the job, Run returns false).
  std::function<void(TauCustomThread& sender, bool& terminate)> OnWaitTimeoutExpired;
  // With FreeOwnerOnTerminate: destroys whatever owns this component, after
  // completion. It may destroy this component too.
  std::function<void()> OnDestroyOwner;

 protected:
  // A derived component that is being torn down stops every notification
  // before its own members go.
  void AbandonAll();

 private:
  std::shared_ptr<TauEventThread> CurrentWorker() const;
  void ReplaceWorker();
  void CompletionStep(const TauEventThread::Hooks& hooks);

  platform::UiDispatcher& ui_;
  TauEventThread::Hooks hooks_;
  int priority_ = 0;
  mutable std::mutex mutex_;  // guards worker_ and retired_
  std::shared_ptr<TauEventThread> worker_;
  std::vector<std::shared_ptr<TauEventThread>> retired_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace kestrum::upgrader
