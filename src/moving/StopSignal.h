#pragma once
// A one-way stop request that another thread can give at any moment, and
// pauses that end as soon as it is given.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kestrum {

class StopSignal {
 public:
  void Request();
  bool Requested() const { return requested_.load(std::memory_order_acquire); }
  // Waits for the duration or until the stop is requested; true when stopped.
  bool WaitFor(std::chrono::milliseconds duration);

 private:
  std::atomic<bool> requested_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

}  // namespace kestrum
