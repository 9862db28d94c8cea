// The ways the transport itself ends a transfer (proxies, a stall after the
// connection, a cut without a length, a body that cannot be written, a
// stop), each told by its kind and the seller's sentence. The client's and
// the downloader's tests cover what they build on top.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "moving/LoopbackServer.h"
#include "platform/HttpTransport.h"
#include "platform/TextCodec.h"

namespace kestrum::platform {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::HttpReply;
using test::LoopbackServer;
using Clock = std::chrono::steady_clock;

// Keeps the body, or fails to write it with the errno it was given.
class Sink : public TransportSink {
 public:
  explicit Sink(int failWith) : failWith_(failWith) {}
  Taken OnBody(const char* data, size_t size) override {
    if (failWith_ != 0) return Taken::WriteFailed;
    body.append(data, size);
    return Taken::All;
  }
  int WriteError() const override { return failWith_; }
  std::string WriteTarget() const override { return "/srv/updates/"; }
  std::string body;

 private:
  int failWith_;
};

LoopbackServer::Handler Always(std::string bytes, Answer::Then then = Answer::Then::Close) {
  return [bytes, then](const test::RecordedRequest&) { return Answer{bytes, then}; };
}

TEST(HttpTransport, EachWayATransferEndsIsToldAsItself) {
  int closedPort;
  {
    LoopbackServer gone;
    closedPort = gone.Port();
  }
  LoopbackServer silent(Always("", Answer::Then::Hang));
  LoopbackServer cutChunked(Always("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n0123456789"));
  LoopbackServer fine(Always(HttpReply(200, "OK", "<r/>")));

  struct Case {
    const char* cause;
    std::string url;
    std::function<void(TransportRequest&)> adjust;
    int writeErrno;  // the sink fails to write with it
    TransportEnd end;
    FailureKind kind;
    const char* sentence;  // how the seller is told, UTF-8
    const char* detail;    // a part of the detail
    bool connected;        // a stall is one only after the connection
    long long bodyBytes;   // -1: any
  };
  const auto none = [](TransportRequest&) {};
  const Case cases[] = {
      {"proxy name not found", fine.BaseUrl() + "/x",
       [](TransportRequest& r) {
         r.proxy.mode = ProxyMode::Named;
         r.proxy.server = "kestrum-nowhere.invalid:8080";
       },
       0, TransportEnd::Failed, FailureKind::Proxy, "无法通过代理服务器连接，请检查代理设置。详细信息：", "proxy",
       false, -1},
      {"proxy refuses", fine.BaseUrl() + "/x",
       [closedPort](TransportRequest& r) {
         r.proxy.mode = ProxyMode::Named;
         r.proxy.server = "127.0.0.1:" + std::to_string(closedPort);
       },
       0, TransportEnd::Failed, FailureKind::Proxy, "无法通过代理服务器连接，请检查代理设置。详细信息：", "", false,
       -1},
      {"connected, then nothing", silent.BaseUrl() + "/x", none, 0, TransportEnd::Stalled, FailureKind::TimedOut,
       "连接超时，对方没有及时回应。详细信息：", "no data moved for 300 ms", true, 0},
      {"cut without a length", cutChunked.BaseUrl() + "/x", none, 0, TransportEnd::Failed, FailureKind::ConnectionReset,
       "连接被对方中断。详细信息：", "(10 bytes received)", true, 10},
      {"disk full", fine.BaseUrl() + "/x", none, ENOSPC, TransportEnd::WriteFailed, FailureKind::DiskFull,
       "磁盘空间不足，文件没有写完。详细信息：", "/srv/updates/", true, 4},
      {"folder not writable", fine.BaseUrl() + "/x", none, EACCES, TransportEnd::WriteFailed,
       FailureKind::CannotCreateFile, "无法创建文件，请检查文件夹是否存在、是否有写入权限。详细信息：", "/srv/updates/",
       true, 4},
      {"stopped while waiting", silent.BaseUrl() + "/x",
       [](TransportRequest& r) {
         const auto at = Clock::now() + 100ms;
         r.limits.idleTimeout = 5s;
         r.stopRequested = [at] { return Clock::now() >= at; };
       },
       0, TransportEnd::Stopped, FailureKind::Stopped, "传输已停止。详细信息：", "stopped", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    HttpTransport transport;
    TransportRequest request;
    request.url = c.url;
    request.limits.connectTimeout = 2s;
    request.limits.idleTimeout = 300ms;
    request.limits.checkEvery = 50ms;
    c.adjust(request);
    Sink sink(c.writeErrno);
    const auto start = Clock::now();
    const TransportResult result = transport.Perform(request, sink);
    EXPECT_LT(Clock::now() - start, 4s);
    EXPECT_EQ(result.end, c.end) << result.detail;
    EXPECT_FALSE(result.Completed());
    EXPECT_EQ(result.kind, c.kind) << result.detail;
    EXPECT_EQ(result.connected, c.connected);
    if (c.bodyBytes >= 0) {
      EXPECT_EQ(result.bodyBytes, static_cast<uint64_t>(c.bodyBytes));
    }
    const std::string told = text::Utf8FromGbk(result.Describe());
    EXPECT_EQ(told.rfind(c.sentence, 0), 0u) << told;
    EXPECT_NE(told.find(c.detail), std::string::npos) << told;
    EXPECT_NE(told.find(result.detail), std::string::npos) << told;
  }
}

}  // namespace
}  // namespace kestrum::platform
