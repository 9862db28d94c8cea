#include <pthread.h>

#include <csignal>
#include <thread>

#include "platform/InterruptWatch.h"

namespace kestrum::platform {

// The signals are blocked before the thread starts, so every thread started
// later inherits the block and only this one takes them.
struct InterruptWatch::System {
  sigset_t set;
  std::thread thread;
};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)), system_(std::make_unique<System>()) {
  sigemptyset(&system_->set);
  sigaddset(&system_->set, SIGINT);
  sigaddset(&system_->set, SIGTERM);
  sigaddset(&system_->set, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &system_->set, nullptr);
  system_->thread = std::thread([this] {
    int sig = 0;
    while (sigwait(&system_->set, &sig) == 0) {
      if (sig == SIGUSR1) return;
      Interrupt();
    }
  });
}

InterruptWatch::~InterruptWatch() {
  pthread_kill(system_->thread.native_handle(), SIGUSR1);
  system_->thread.join();
}

}  // namespace kestrum::platform
