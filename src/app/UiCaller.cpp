#include "app/UiCaller.h"

#include <QThread>

namespace kestrum::app {

bool UiCaller::OnContextThread() const {
  return QThread::currentThread() == context_->thread();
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
