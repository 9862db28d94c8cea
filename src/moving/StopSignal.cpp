/*
 * Request sets the flag while holding the mutex before it notifies. A waiter between its check and
 * its sleep therefore cannot miss the wake-up.
 */
#include "moving/StopSignal.h"

namespace kestrum {

void StopSignal::Request() {
  {
    std::lock_guard lock(mutex_);
    requested_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
}

bool StopSignal::WaitFor(std::chrono::milliseconds duration) {
  // A zero or negative duration only reports the current state, without taking the lock.
  if (duration.count() <= 0) return Requested();
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, duration, [this] { return Requested(); });
}

}  // namespace kestrum
