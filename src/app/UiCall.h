#pragma once
// Running a worker's call on the UI thread and waiting for it. Unlike a
// blocking queued connection the wait can be abandoned: once the window is
// closing, a worker waiting here is let go at once instead of holding the UI
// thread's join hostage.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrum::app {

class UiCaller {
 public:
  explicit UiCaller(QObject* context) : context_(context) {}

  // Runs fn on the context's thread and returns when it has run, or at once
  // without running it when Abandon() was called.
  void Call(std::function<void()> fn) {
    if (abandoned_->load()) return;
    if (QThread::currentThread() == context_->thread()) {
      fn();
      return;
    }
    struct Pending {
      std::mutex mutex;
      std::condition_variable done;
      bool finished = false;
    };
    auto pending = std::make_shared<Pending>();
    auto abandoned = abandoned_;
    QMetaObject::invokeMethod(
        context_,
        [pending, abandoned, fn = std::move(fn)] {
          if (!abandoned->load()) fn();
          std::lock_guard lock(pending->mutex);
          pending->finished = true;
          pending->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    while (!pending->finished && !abandoned->load()) pending->done.wait_for(lock, std::chrono::milliseconds(50));
  }

  // From the UI thread, before it waits for the worker.
  void Abandon() { abandoned_->store(true); }

 private:
  QObject* context_;
  std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kestrum::app
