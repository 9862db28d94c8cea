#pragma once
// An update file served on loopback for the upgrade window tests.

#include <atomic>
#include <string>
#include <utility>

#include "HeldLoopbackServer.h"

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
    server_.Routes().Get("/" + name_, [this, mode](const httplib::Request& req, httplib::Response& res) {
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
                                 if (mode == Mode::Held && offset >= kHalf) server_.WaitForRelease();
                                 const std::string part(kHalf, 'n');
                                 return sink.write(part.data(), part.size());
                               });
    });
    server_.Start();
  }

  void Release() { server_.Release(); }
  std::string Url() const { return server_.BaseUrl() + "/" + name_; }
  static std::string Content() { return std::string(2 * kHalf, 'n'); }
  int Refusals() const { return refusals_; }

 private:
  std::string name_;
  std::atomic<int> refusals_{0};
  HeldLoopbackServer server_;  // last: stopped before the members its handlers use
};

}  // namespace kestrum::test
