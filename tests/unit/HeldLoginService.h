#pragma once
// A login service whose answers wait until the test lets them go, as a slow
// proxy would hold them back. The first account ("first") gets session S1,
// any other S2; each gets one album named after its session.

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kestrum::test {

class HeldLoginService {
 public:
  HeldLoginService() {
    server_.Post("/moving2/login", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [&] { return open_; });
      const std::string session = req.body.find("username=second") != std::string::npos ? "S2" : "S1";
      res.set_content("<r><s>" + session + "</s><l><a><n>A</n><i>" + session + "</i></a></l><u>R</u></r>", "text/xml");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HeldLoginService() {
    Release();
    server_.stop();
    serving_.join();
  }
  HeldLoginService(const HeldLoginService&) = delete;
  HeldLoginService& operator=(const HeldLoginService&) = delete;

  void Release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread serving_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

}  // namespace kestrum::test
