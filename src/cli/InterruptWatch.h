#pragma once
// Ctrl-C and SIGTERM for a command that stops cleanly: the signals are taken
// by a thread of their own (every thread started later inherits the block),
// which calls back so the command can stop its work and clean up after
// itself instead of dying in the middle of a write.

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace kestrum::cli {

inline constexpr int kExitInterrupted = 130;

class InterruptWatch {
 public:
  template <typename OnInterrupt>
  explicit InterruptWatch(OnInterrupt onInterrupt) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    thread_ = std::thread([this, onInterrupt] {
      int sig = 0;
      while (sigwait(&set_, &sig) == 0) {
        if (sig == SIGUSR1) return;
        interrupted_ = true;
        onInterrupt();
      }
    });
  }
  InterruptWatch() : InterruptWatch([] {}) {}
  ~InterruptWatch() {
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  bool Interrupted() const { return interrupted_; }

 private:
  sigset_t set_;
  std::thread thread_;
  std::atomic<bool> interrupted_{false};
};

}  // namespace kestrum::cli
