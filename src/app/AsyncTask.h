#pragma once
// Work off the UI thread, the one way the wizard does it: a job runs on a
// thread of its own, and its result comes back on the UI thread through a
// context object, so a window that is gone never hears of it. A job that
// must report on the way does so through the UiDispatcher.

#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrum::app {

class AsyncTask {
 public:
  AsyncTask() = default;
  // Waits for the job: it may use what its owner owns.
  ~AsyncTask() { WaitAndDiscard(); }
  AsyncTask(const AsyncTask&) = delete;
  AsyncTask& operator=(const AsyncTask&) = delete;

  // Runs job on a thread of its own; once it has returned, then(result) runs
  // on context's thread (then() for a job without result), unless context has
  // been destroyed by then. Keep the task where it dies with context. The job
  // must not throw. A job from before is waited for and its result dropped.
  template <typename Job, typename Then>
  void Start(QObject* context, Job job, Then then) {
    WaitAndDiscard();
    using Result = decltype(job());
    auto result = std::make_shared<Slot<Result>>();
    live_ = std::make_shared<bool>(true);
    thread_.reset(QThread::create([result, job = std::move(job)]() mutable { result->Fill(job); }));
    QObject::connect(thread_.get(), &QThread::finished, context,
                     [this, live = live_, result, then = std::move(then)]() mutable {
                       if (!*live) return;
                       pending_ = false;
                       result->Hand(then);
                     });
    pending_ = true;
    thread_->start();
  }

  // From Start() until then() has run or the result was dropped.
  bool IsPending() const { return pending_; }

  // Returns when the job has returned; then() may still be on its way.
  void Wait() {
    if (thread_) thread_->wait();
  }

  // Returns when the job has returned; then() will not run. For a job that
  // has been told to stop, when its owner is going away.
  void WaitAndDiscard() {
    Wait();
    if (live_) *live_ = false;
    pending_ = false;
  }

  // Runs job on a thread of its own and returns its result, keeping the event
  // loop turning meanwhile so the windows paint and posted reports arrive.
  template <typename Job>
  static auto RunAndWait(Job job) -> decltype(job()) {
    using Result = decltype(job());
    Slot<Result> result;
    QEventLoop loop;
    const std::unique_ptr<QThread> thread(QThread::create([&] { result.Fill(job); }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    if constexpr (!std::is_void_v<Result>) return std::move(*result.value);
  }

 private:
  template <typename Result>
  struct Slot {
    std::optional<Result> value;
    template <typename Job>
    void Fill(Job& job) {
      value = job();
    }
    template <typename Then>
    void Hand(Then& then) {
      then(std::move(*value));
    }
  };

  std::unique_ptr<QThread> thread_;
  // UI thread only.
  std::shared_ptr<bool> live_;
  bool pending_ = false;
};

template <>
struct AsyncTask::Slot<void> {
  template <typename Job>
  void Fill(Job& job) {
    job();
  }
  template <typename Then>
  void Hand(Then& then) {
    then();
  }
};

}  // namespace kestrum::app
