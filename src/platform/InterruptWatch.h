#pragma once
// Ctrl-C and SIGTERM (on Windows: Ctrl-C, Ctrl-Break and closing the
// console) for a command that stops cleanly: they are taken on a thread of
// their own, which calls back so the command can stop its work and clean up
// after itself instead of dying in the middle of a write.

#include <atomic>
#include <functional>
#include <memory>

namespace kestrum::platform {

class InterruptWatch {
 public:
  explicit InterruptWatch(std::function<void()> onInterrupt);
  InterruptWatch() : InterruptWatch([] {}) {}
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  bool Interrupted() const { return interrupted_; }

 private:
  void Interrupt() {
    interrupted_ = true;
    onInterrupt_();
  }

  struct System;  // per system: InterruptWatch_posix.cpp, InterruptWatch_win.cpp
  std::function<void()> onInterrupt_;
  std::atomic<bool> interrupted_{false};
  std::unique_ptr<System> system_;
};

}  // namespace kestrum::platform
