#pragma once
// The way core code reaches the UI thread. The wizard implements it over its
// event loop; tests implement it on a loop thread of their own; the core only
// ever sees this interface.

#include <chrono>
#include <functional>

namespace kestrum::platform {

class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;

  // Runs fn on the UI thread and returns once it has run. Called on the UI
  // thread itself, it runs fn at once.
  virtual void RunAndWait(std::function<void()> fn) = 0;

  // Queues fn for the UI thread and returns at once.
  virtual void Post(std::function<void()> fn) = 0;

  virtual bool IsUiThread() const = 0;

  // On the UI thread: keeps running queued work (and whatever else the UI
  // thread serves) until done() holds or `limit` has passed (zero: no limit).
  // True when done() held. done() is checked after each piece of work, and at
  // least every few milliseconds.
  virtual bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) = 0;
};

}  // namespace kestrum::platform
