#pragma once
// How a worker reaches the thread that owns the screen. A front end with a UI
// thread implements it; one without (the command line, tests) runs the calls
// where they are made.
//
// Whatever a call needs travels inside the function, by value: once the wait
// is given up, the UI side must not write into the worker's stack.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace kestrum::platform {

class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;

  // Runs fn on the UI thread and returns once it has run: true. Returns false
  // without waiting further once the UI no longer serves calls (the window is
  // closing); fn then may not run at all.
  virtual bool RunAndWait(std::function<void()> fn) = 0;

  // Queues fn for the UI thread and returns at once. Posted calls and waited
  // calls run in the order they were made.
  virtual void Post(std::function<void()> fn) = 0;

  // Like Post, but from the UI thread too the call runs only once the
  // current one has returned (Post may run it at once there). For work that
  // must not run inside the event handler that asks for it.
  virtual void PostLater(std::function<void()> fn) { Post(std::move(fn)); }

  // For waits made on the UI thread (the upgrader's waiting requests and
  // checks). A front end with a UI thread overrides both; the defaults suit
  // one that runs calls where they are made.
  virtual bool IsUiThread() const { return false; }
  // On the UI thread: keeps it serving until done() holds or `limit` (zero:
  // no limit) has passed; true when done() held. done() is checked after each
  // call served and at least every few milliseconds.
  virtual bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (limit.count() != 0 && std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

// RunAndWait for a call that answers: the answer is kept on the heap, not on
// the waiting thread's stack, and nullopt means the UI gave up.
template <typename Fn>
auto Ask(UiDispatcher& ui, Fn fn) -> std::optional<decltype(fn())> {
  auto answer = std::make_shared<std::optional<decltype(fn())>>();
  if (!ui.RunAndWait([answer, fn = std::move(fn)]() mutable { *answer = fn(); })) return std::nullopt;
  return std::move(*answer);
}

}  // namespace kestrum::platform
