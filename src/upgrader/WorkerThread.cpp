#include "upgrader/WorkerThread.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "upgrader/UpgraderSystem.h"

namespace kestrum::upgrader {
namespace {

struct PriorityRow {
  TThreadPriority priority;
  int value;  // what callers set and read
  int nice;   // what the Linux thread runs at
};

// Lowering is always allowed; raising above the process's own nice value
// needs CAP_SYS_NICE and otherwise leaves the thread where it is.
constexpr std::array<PriorityRow, 7> kPriorities{{
    {TThreadPriority::tpIdle, -15, 19},
    {TThreadPriority::tpLowest, -2, 10},
    {TThreadPriority::tpLower, -1, 5},
    {TThreadPriority::tpNormal, 0, 0},
    {TThreadPriority::tpHigher, 1, -5},
    {TThreadPriority::tpHighest, 2, -10},
    {TThreadPriority::tpTimeCritical, 15, -20},
}};

}  // namespace

int PlatformPriorityOf(TThreadPriority priority) {
  for (const PriorityRow& row : kPriorities)
    if (row.priority == priority) return row.value;
  return 0;
}

TThreadPriority PriorityFromPlatform(int value) {
  for (const PriorityRow& row : kPriorities)
    if (row.value == value) return row.priority;
  return TThreadPriority::tpNormal;
}

int NiceOfPlatformPriority(int value) {
  const PriorityRow* best = &kPriorities[3];
  for (const PriorityRow& row : kPriorities)
    if (std::abs(row.value - value) < std::abs(best->value - value)) best = &row;
  return best->nice;
}

TauEventThread::~TauEventThread() {
  // Only reached once no thread holds the worker any more, or from the
  // component, which has joined the thread already.
  if (thread_.joinable()) thread_.detach();
}

void TauEventThread::Terminate() {
  terminated_.store(true);
  std::lock_guard lock(mutex_);
  wake_.notify_all();
}

void TauEventThread::SetPlatformPriority(int value) {
  priority_.store(value);
  ApplyPriority();
}

void TauEventThread::ApplyPriority() {
  const int tid = tid_.load();
  if (tid != 0) SetThreadPlatformPriority(tid, priority_.load());
}

void TauEventThread::Resume(Hooks hooks, bool handleExceptions) {
  if (resumed_.exchange(true)) return;
  hooks_ = std::move(hooks);
  handleExceptions_ = handleExceptions;
  suspended_.store(false);
  thread_ = std::thread([self = shared_from_this()] { self->ThreadMain(); });
}

void TauEventThread::Abandon() {
  abandoned_.store(true);
  Terminate();
}

void TauEventThread::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TauEventThread::ThreadMain() {
  tid_.store(CurrentThreadId());
  ApplyPriority();
  if (!terminated_.load()) {
    executing_.store(true);
    if (hooks_.job && !abandoned_.load()) {
      // An exception leaving a thread ends the process, so the job is always
      // guarded here; HandleExceptions decides what marshalled calls do.
      try {
        hooks_.job(*this);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (hooks_.onException) {
          try {
            Synchronize([&] { hooks_.onException(error); });
          } catch (...) {
          }
        }
      }
    }
    if (hooks_.onCompletion) {
      try {
        Synchronize(hooks_.onCompletion);
      } catch (...) {
      }
    }
    executing_.store(false);
  }
  finished_.store(true);
  {
    std::lock_guard lock(mutex_);
    wake_.notify_all();
  }
  // A component waiting for the end is woken through its dispatcher loop.
  if (!abandoned_.load()) ui_.Post([] {});
}

void TauEventThread::Synchronize(const std::function<void()>& fn) {
  if (abandoned_.load()) return;
  if (ui_.IsUiThread()) {
    fn();
    return;
  }
  struct Pending {
    bool done = false;
    std::exception_ptr error;
  };
  auto pending = std::make_shared<Pending>();
  auto self = shared_from_this();
  ui_.Post([self, pending, fn] {
    // Abandonment happens on this thread too, so this check cannot race it.
    if (!self->abandoned_.load()) {
      try {
        fn();
      } catch (...) {
        pending->error = std::current_exception();
      }
    }
    std::lock_guard lock(self->mutex_);
    pending->done = true;
    self->wake_.notify_all();
  });
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return pending->done || abandoned_.load(); });
  if (pending->done && pending->error && !handleExceptions_) std::rethrow_exception(pending->error);
}

TauCustomThread::TauCustomThread(platform::UiDispatcher& ui) : ui_(ui) {
  worker_ = std::make_shared<TauEventThread>(ui_);
}

TauCustomThread::~TauCustomThread() {
  alive_->store(false);
  AbandonAll();
  std::vector<std::shared_ptr<TauEventThread>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(retired_);
    all.push_back(worker_);
  }
  for (auto& worker : all) worker->Join();
}

void TauCustomThread::AbandonAll() {
  std::lock_guard lock(mutex_);
  worker_->Abandon();
  for (auto& worker : retired_) worker->Abandon();
}

std::shared_ptr<TauEventThread> TauCustomThread::CurrentWorker() const {
  std::lock_guard lock(mutex_);
  return worker_;
}

void TauCustomThread::ReplaceWorker() {
  auto fresh = std::make_shared<TauEventThread>(ui_);
  fresh->SetPlatformPriority(priority_);
  std::lock_guard lock(mutex_);
  // Workers that ended are joined now, so retired threads never pile up.
  std::erase_if(retired_, [](const std::shared_ptr<TauEventThread>& w) {
    if (!w->Finished()) return false;
    w->Join();
    return true;
  });
  if (worker_->Running()) {
    worker_->Abandon();
    retired_.push_back(worker_);
  } else {
    worker_->Join();
  }
  worker_ = std::move(fresh);
}

void TauCustomThread::Kill() {
  ReplaceWorker();
}

void TauCustomThread::CompletionStep(const TauEventThread::Hooks& hooks) {
  // The hooks are the run's own copies: a hook may destroy this component,
  // and nothing of it is touched after that.
  auto alive = alive_;
  if (hooks.onCompletion) {
    if (HandleExceptions) {
      try {
        hooks.onCompletion();
      } catch (...) {
        if (alive->load() && hooks.onException) hooks.onException(std::current_exception());
      }
    } else {
      hooks.onCompletion();
    }
  }
  if (!alive->load()) return;
  if (FreeOwnerOnTerminate && OnDestroyOwner) {
    ReplaceWorker();
    // Last: the owner may take this component with it.
    auto destroyOwner = OnDestroyOwner;
    destroyOwner();
  }
}

bool TauCustomThread::Run() {
  ReplaceWorker();
  auto worker = CurrentWorker();
  TauEventThread::Hooks hooks{hooks_.job, hooks_.onException, [this, own = hooks_] { CompletionStep(own); }};
  worker->Resume(std::move(hooks), HandleExceptions);
  if (!WaitThread) return true;

  auto alive = alive_;
  const auto limit = std::chrono::milliseconds(WaitTimeout);
  auto ended = [&] { return worker->Finished() || !alive->load(); };
  bool done;
  if (ui_.IsUiThread()) {
    done = ui_.RunUntil(ended, limit);
  } else {
    std::unique_lock lock(worker->mutex_);
    auto check = [&] { return ended() || worker->Abandoned(); };
    if (limit.count() == 0)
      worker->wake_.wait(lock, check), done = true;
    else
      done = worker->wake_.wait_for(lock, limit, check);
  }
  if (done || !alive->load()) return true;
  bool terminate = true;
  if (auto handler = OnWaitTimeoutExpired) handler(*this, terminate);  // a copy: it may destroy us
  if (!alive->load()) return !terminate;
  if (terminate) Kill();
  return !terminate;
}

void TauCustomThread::Terminate() {
  CurrentWorker()->Terminate();
}

void TauCustomThread::Suspend() {
  auto worker = CurrentWorker();
  worker->suspended_.store(true);
  worker->Abandon();
}

void TauCustomThread::Synchronize(const std::function<void()>& fn) {
  if (!alive_->load()) return;
  CurrentWorker()->Synchronize(fn);
}

bool TauCustomThread::Executing() const {
  return CurrentWorker()->Executing();
}
bool TauCustomThread::Terminated() const {
  return CurrentWorker()->Terminated();
}
bool TauCustomThread::Suspended() const {
  return CurrentWorker()->Suspended();
}
TThreadPriority TauCustomThread::Priority() const {
  return PriorityFromPlatform(priority_);
}
void TauCustomThread::SetPriority(TThreadPriority priority) {
  SetPlatformPriority(PlatformPriorityOf(priority));
}
int TauCustomThread::PlatformPriority() const {
  return priority_;
}
void TauCustomThread::SetPlatformPriority(int value) {
  priority_ = value;
  CurrentWorker()->SetPlatformPriority(value);
}

}  // namespace kestrum::upgrader
