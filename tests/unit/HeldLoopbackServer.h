#pragma once
// A loopback HTTP server whose handlers can wait until the test lets them go,
// as a slow network would hold an answer back.

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kestrum::test {

class HeldLoopbackServer {
 public:
  HeldLoopbackServer() = default;
  // Lets every held handler go before the server stops. An owner declares
  // this member last, so it goes before whatever its handlers use.
  ~HeldLoopbackServer() {
    Release();
    if (serving_.joinable()) {
      server_.stop();
      serving_.join();
    }
  }
  HeldLoopbackServer(const HeldLoopbackServer&) = delete;
  HeldLoopbackServer& operator=(const HeldLoopbackServer&) = delete;

  // Where the handlers go, before Start.
  httplib::Server& Routes() { return server_; }
  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // Called by a handler: returns once the test has called Release.
  void WaitForRelease() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return open_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread serving_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

}  // namespace kestrum::test
