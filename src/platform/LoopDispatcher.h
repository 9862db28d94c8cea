#pragma once
// A UI thread of its own for programs without an event loop (the command
// line, benchmarks, tests): a loop thread that runs queued calls one at a
// time, in the order they came.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/UiDispatcher.h"

namespace kestrum::platform {

class LoopDispatcher : public UiDispatcher {
 public:
  LoopDispatcher() : thread_([this] { Loop(); }) {}
  ~LoopDispatcher() override {
    Post([this] { quit_ = true; });
    thread_.join();
  }

  bool RunAndWait(std::function<void()> fn) override {
    if (IsUiThread()) {
      fn();
      return true;
    }
    std::promise<void> done;
    Post([&] {
      try {
        fn();
        done.set_value();
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
    done.get_future().get();
    return true;
  }

  void Post(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    wake_.notify_all();
  }

  bool IsUiThread() const override { return std::this_thread::get_id() == thread_.get_id(); }

  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (limit.count() != 0 && std::chrono::steady_clock::now() >= deadline) return false;
      RunOne(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  // Runs the next queued call, waiting up to `wait` for one.
  void RunOne(std::chrono::milliseconds wait) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_for(lock, wait, [this] { return !queue_.empty(); })) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }

  void Loop() {
    while (!quit_) RunOne(std::chrono::milliseconds(50));
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace kestrum::platform
