#pragma once
// An update file served on loopback for the upgrade window tests.

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kestrum::test {

// One update file on a loopback server of its own, for what static files
// cannot do: held in the middle until the test lets it go, so a window can be
// looked at during a real download, or refused with a 401 until the right
// Basic credentials come.
class LoopbackFile {
 public:
  static constexpr size_t kHalf = 64 * 1024;
  enum class Mode { Held, NeedsLogin };

  explicit LoopbackFile(Mode mode, std::string name = "kestrum-mover") : name_(std::move(name)) {
    server_.Get("/" + name_, [this, mode](const httplib::Request& req, httplib::Response& res) {
      // buyer:s3cret
      if (mode == Mode::NeedsLogin && req.get_header_value("Authorization") != "Basic YnV5ZXI6czNjcmV0") {
        ++refusals_;
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"updates\"");
        res.set_content("no", "text/plain");
        return;
      }
      res.set_content_provider(2 * kHalf, "application/octet-stream",
                               [this, mode](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (mode == Mode::Held && offset >= kHalf) {
                                   std::unique_lock lock(mutex_);
                                   released_.wait(lock, [&] { return open_; });
                                 }
                                 const std::string part(kHalf, 'n');
                                 return sink.write(part.data(), part.size());
                               });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackFile() {
    Release();
    server_.stop();
    serving_.join();
  }
  LoopbackFile(const LoopbackFile&) = delete;
  LoopbackFile& operator=(const LoopbackFile&) = delete;

  void Release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name_; }
  static std::string Content() { return std::string(2 * kHalf, 'n'); }
  int Refusals() const { return refusals_; }

 private:
  std::string name_;
  httplib::Server server_;
  int port_ = 0;
  std::thread serving_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  std::atomic<int> refusals_{0};
};

}  // namespace kestrum::test
