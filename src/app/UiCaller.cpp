#include "app/UiCaller.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace kestrum::app {

bool UiCaller::OnContextThread() const {
  return QThread::currentThread() == context_->thread();
}

bool UiCaller::IsUiThread() const {
  return OnContextThread();
}

bool UiCaller::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (!OnContextThread()) return UiDispatcher::RunUntil(done, limit);
  if (done()) return true;
  // A nested loop keeps the window and the workers' calls served while the
  // caller waits; the timer looks at the condition every few milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  QEventLoop loop;
  QTimer timer;
  timer.setInterval(2);
  bool held = false;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (done()) {
      held = true;
      loop.quit();
    } else if (limit.count() != 0 && std::chrono::steady_clock::now() >= deadline) {
      loop.quit();
    }
  });
  timer.start();
  loop.exec();
  return held;
}

bool UiCaller::RunAndWait(std::function<void()> fn) {
  if (state_->abandoned) return false;
  if (OnContextThread()) {
    fn();
    return true;
  }
  // `done` lives on the heap: the UI side may finish after the wait was given up.
  auto done = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      context_,
      [state = state_, done, fn = std::move(fn)] {
        if (state->abandoned) return;  // the waiter has been let go already
        fn();
        {
          std::lock_guard lock(state->mutex);
          *done = true;
        }
        state->wake.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(state_->mutex);
  state_->wake.wait(lock, [&] { return *done || state_->abandoned; });
  return *done;
}

void UiCaller::Post(std::function<void()> fn) {
  if (state_->abandoned) return;
  if (OnContextThread()) {
    fn();
    return;
  }
  {
    std::unique_lock lock(state_->mutex);
    state_->wake.wait(lock, [&] { return state_->queued < kMaxQueued || state_->abandoned; });
    if (state_->abandoned) return;
    ++state_->queued;
  }
  QMetaObject::invokeMethod(
      context_,
      [state = state_, fn = std::move(fn)] {
        {
          std::lock_guard lock(state->mutex);
          // Half the room, so a waiting worker is not woken for every call.
          if (--state->queued == kMaxQueued / 2) state->wake.notify_all();
        }
        if (!state->abandoned) fn();
      },
      Qt::QueuedConnection);
}

void UiCaller::PostLater(std::function<void()> fn) {
  if (!OnContextThread()) {
    Post(std::move(fn));
    return;
  }
  if (state_->abandoned) return;
  QMetaObject::invokeMethod(
      context_,
      [state = state_, fn = std::move(fn)] {
        if (!state->abandoned) fn();
      },
      Qt::QueuedConnection);
}

void UiCaller::Abandon() {
  {
    std::lock_guard lock(state_->mutex);
    state_->abandoned = true;
  }
  state_->wake.notify_all();
}

}  // namespace kestrum::app
