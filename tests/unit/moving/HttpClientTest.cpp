// How the client treats what comes back: statuses, redirects, broken and
// oversized replies, silence, cookies, connections and a stop from another
// thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "LoopbackServer.h"
#include "LoopbackSocket.h"
#include "TestSupport.h"
#include "moving/HttpClient.h"
#include "moving/ServiceRequests.h"
#include "platform/TextCodec.h"

namespace kestrum {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::HttpReply;
using test::LoopbackServer;
using test::RecordedRequest;
using Clock = std::chrono::steady_clock;

// Answers every request with the same raw bytes, then closes, hangs, drips or keeps the connection
// as `then` says. The bytes are copied into the handler, so it does not depend on the caller's
// string.
LoopbackServer::Handler Always(std::string bytes, Answer::Then then = Answer::Then::Close) {
  return [bytes, then](const RecordedRequest&) { return Answer{bytes, then}; };
}

// A new client for each call, so no cookie or stop carries over from one case to the next.
HttpResult PostTo(const LoopbackServer& server, HttpOptions options = {}) {
  HttpClient client(options);
  return client.Post(server.BaseUrl() + "/x", "application/x-www-form-urlencoded", "a=1");
}

TEST(HttpClient, OnlyACompleteSuccessfulReplyIsDelivered) {
  // 3 MiB of a single non-ASCII byte shows that a binary body far larger than a small buffer
  // arrives unchanged.
  const std::string big(3 << 20, '\xA5');
  struct Case {
    const char* what;
    std::string reply;
    bool ok;
    std::string bodyOrMessage;  // the body when ok, a part of the message otherwise
  };
  const std::vector<Case> cases = {
      {"200", HttpReply(200, "OK", "<r/>"), true, "<r/>"},
      {"204 without body", HttpReply(204, "No Content", ""), true, ""},
      {"large binary body", HttpReply(200, "OK", big), true, big},
      {"body up to the end of the connection", "HTTP/1.0 200 OK\r\n\r\nuntil close", true, "until close"},
      {"redirect is not followed", HttpReply(302, "Found", "", "Location: /elsewhere\r\n"), false,
       "HTTP/1.1 302 Found"},
      {"not found", HttpReply(404, "Not Found", "<html/>"), false, "HTTP/1.1 404 Not Found"},
      {"server error", HttpReply(500, "Internal Server Error", "boom"), false, "HTTP/1.1 500 Internal Server Error"},
      {"body shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", false, ""},
      {"not HTTP at all", "garbage\r\n\r\n", false, ""},
      {"connection closed without a reply", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server(Always(c.reply));
    // The reply arrives with no Content-Length, so its body runs until the server closes, and that
    // still counts as a complete reply.
    const HttpResult result = PostTo(server);
    EXPECT_EQ(result.ok, c.ok) << result.error;
    EXPECT_FALSE(result.stopped);
    if (c.ok) {
      EXPECT_TRUE(result.body == c.bodyOrMessage);
      EXPECT_TRUE(result.error.empty());
    } else {
      EXPECT_TRUE(result.body.empty());
      EXPECT_FALSE(result.error.empty());
      // For a non-2xx reply the error carries the status line. Cases with an empty expected text
      // accept any non-empty error.
      EXPECT_NE(result.error.find(c.bodyOrMessage), std::string::npos) << result.error;
    }
    // Exactly one request per case: redirects are not followed and failures are not retried.
    EXPECT_EQ(server.Requests().size(), 1u);  // nothing followed, nothing retried
  }
}

TEST(HttpClient, RepliesAboveTheLimitFail) {
  const std::string body(5000, 'x');
  // Two forms of the same 5000-byte reply, one with its length announced and one read until close.
  // Both exceed the 1000-byte limit.
  for (const std::string& reply : {HttpReply(200, "OK", body), "HTTP/1.0 200 OK\r\n\r\n" + body}) {
    LoopbackServer server(Always(reply));
    HttpOptions options;
    options.maxReplyBytes = 1000;
    const HttpResult result = PostTo(server, options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("larger than 1000 bytes"), std::string::npos) << result.error;
  }
}

TEST(HttpClient, NobodyListeningIsAFailure) {
  // This port belonged to a server that has already been destroyed, so nothing is listening on it
  // when the post connects.
  int port;
  {
    LoopbackServer gone;
    port = gone.Port();
  }
  HttpClient client;
  const HttpResult result = client.Post("http://127.0.0.1:" + std::to_string(port) + "/x", "text/plain", "");
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
}

// Every run of digits as one "#": libcurl's texts of two requests differ in
// their timings ("after 1 ms").
std::string WithoutNumbers(const std::string& s) {
  // For example, "after 12 ms, 3 tries" becomes "after # ms, # tries".
  std::string out;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      if (out.empty() || out.back() != '#') out += '#';
    } else {
      out += c;
    }
  }
  return out;
}

// Each failure comes with its kind, and the service's requests turn it into
// the seller's sentence followed by libcurl's own words.
TEST(HttpClient, FailuresAreToldByKind) {
  using platform::FailureKind;
  int closedPort;
  {
    LoopbackServer gone;
    closedPort = gone.Port();
  }
  // silent never sends a byte, hangsUp closes at once, and cutsShort announces 100 bytes but sends
  // only 9.
  LoopbackServer silent(Always("", Answer::Then::Hang));
  LoopbackServer hangsUp(Always(""));
  LoopbackServer cutsShort(Always("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"));
  // Speaks plain HTTP the moment a connection opens, so a TLS handshake reads no TLS.
  int plainPort = 0;
  // The speaker answers at most two connections. That is enough for the TLS case, which connects
  // once through Post and once through RequestDownload.
  const test::net::Socket plain = test::net::Listen(4, plainPort);
  ASSERT_NE(plain, test::net::kNoSocket);
  std::thread speaker([plain] {
    for (int i = 0; i < 2; ++i) {
      const test::net::Socket s = test::net::Accept(plain);
      // Accept fails once the listener is shut down after the cases, so the thread ends even if
      // fewer than two connections arrived.
      if (s == test::net::kNoSocket) return;
      test::net::SendAll(s, HttpReply(200, "OK", "<r/>"));
      test::net::Close(s);
    }
  });
  struct Case {
    const char* name;
    std::string url;
    FailureKind kind;
    const char* sentence;  // how the seller is told, UTF-8
  };
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", FailureKind::Refused,
       "无法连接到服务器，对方拒绝了连接。详细信息："},
      {"timed out", silent.BaseUrl() + "/x", FailureKind::TimedOut, "连接超时，对方没有及时回应。详细信息："},
      {"name not found", "http://kestrum-nowhere.invalid/x", FailureKind::NameNotFound,
       "找不到服务器，请检查网址和网络设置。详细信息："},
      {"closed without a reply", hangsUp.BaseUrl() + "/x", FailureKind::ConnectionReset, "连接被对方中断。详细信息："},
      {"cut short", cutsShort.BaseUrl() + "/x", FailureKind::ConnectionReset, "连接被对方中断。详细信息："},
      {"TLS to a plain server", "https://127.0.0.1:" + std::to_string(plainPort) + "/x", FailureKind::Tls,
       "安全连接失败，服务器的证书无效或无法验证。详细信息："},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpOptions options;
    // A 300 ms idle time-out keeps the silent-server case short.
    options.idleTimeout = 300ms;
    HttpClient client(options);
    const HttpResult result = client.Post(c.url, "text/plain", "a=1");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.kind, c.kind) << result.error;
    // Dropping the last two characters removes "/x", so the request builds its own path on the
    // same server. The failure text is converted from GBK so it can be compared as UTF-8.
    const ServiceReply reply = RequestDownload(client, c.url.substr(0, c.url.size() - 2), "S", "http://p/a");
    const std::string told = text::Utf8FromGbk(reply.failure);
    // rfind with position 0 only matches at the start, so this checks that the seller's sentence
    // comes first.
    EXPECT_EQ(told.rfind(c.sentence, 0), 0u) << told;
    // Digits are collapsed on both sides because the two requests' libcurl texts differ in their
    // timings.
    EXPECT_NE(WithoutNumbers(told).find(WithoutNumbers(result.error)), std::string::npos) << told;
  }
  test::net::ShutdownBoth(plain);  // wakes the speaker should a case not have connected
  speaker.join();
  test::net::Close(plain);
}

TEST(HttpClient, AConnectionThatIsNeverAcceptedTimesOut) {
  // A listener with a full backlog that never accepts: the handshake stalls.
  int port = 0;
  const test::net::Socket listener = test::net::Listen(0, port);
  ASSERT_NE(listener, test::net::kNoSocket);
  std::vector<test::net::Socket> fillers;
  // Three connections that are never accepted fill the queue of a listener opened with backlog 0,
  // so the client's own connect stalls.
  for (int i = 0; i < 3; ++i) fillers.push_back(test::net::ConnectWithoutWaiting(port));
  HttpOptions options;
  options.connectTimeout = 300ms;
  options.idleTimeout = 1s;
  HttpClient client(options);
  const auto start = Clock::now();
  const HttpResult result =
      client.Post("http://127.0.0.1:" + std::to_string(port) + "/x", "text/plain", "");
  EXPECT_FALSE(result.ok);
  // Failing within 3 s shows that a time-out, rather than the stalled handshake, ended the post.
  EXPECT_LT(Clock::now() - start, 3s);
  for (test::net::Socket s : fillers) test::net::Close(s);
  test::net::Close(listener);
}

TEST(HttpClient, ASilentServerTimesOut) {
  // The server either stays silent from the start or stops after 2 of 10 announced body bytes.
  // Both must reach the idle time-out.
  for (const std::string& before : {std::string(), std::string("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab")}) {
    LoopbackServer server(Always(before, Answer::Then::Hang));
    HttpOptions options;
    options.idleTimeout = 300ms;
    const auto start = Clock::now();
    const HttpResult result = PostTo(server, options);
    const auto took = Clock::now() - start;
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("Timed out"), std::string::npos) << result.error;
    // The failure comes no sooner than the 300 ms idle time-out and well before 3 s.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
  }
}

TEST(HttpClient, ASlowButLiveTransferIsNotCutByTheIdleTimeOut) {
  // Headers, then one byte every 50 ms for a second: never 300 ms of silence.
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n";
  // After the head, Drip sends the 20 body bytes one by one, each as 'x', matching the body
  // expected below.
  LoopbackServer server(Always(head, Answer::Then::Drip));
  HttpOptions options;
  options.idleTimeout = 300ms;
  const HttpResult result = PostTo(server, options);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.body, std::string(20, 'x'));
}

// A reply that trickles in (one byte every 50 ms, each resetting the idle
// time-out) still ends: by the overall limit, or by the minimum speed.
TEST(HttpClient, ATrickleEndsAtTheOverallLimitOrTheMinimumSpeed) {
  struct Case {
    const char* what;
    std::chrono::milliseconds maxTime, window;
    size_t minBytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"overall limit", 400ms, 60s, 1, "took longer than 400 ms"},
      {"minimum speed", 60s, 300ms, 100, "slower than 100 bytes in 300 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server(Always("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", Answer::Then::Drip));
    HttpOptions options;
    // With a byte every 50 ms a 10 s idle time-out never fires, so only the limit under test can
    // end the transfer.
    options.idleTimeout = 10s;
    options.maxTime = c.maxTime;
    options.lowSpeedWindow = c.window;
    options.minReplyBytes = c.minBytes;
    const HttpResult result = PostTo(server, options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  }
}

TEST(HttpClient, AStopFromAnotherThreadEndsATransferAtOnce) {
  struct Case {
    const char* what;
    Answer answer;
    bool byToken;  // the worker's stop token rather than Stop()
  };
  const std::vector<Case> cases = {
      {"slow transfer, Stop()", {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", Answer::Then::Drip}, false},
      {"slow transfer, stop token", {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", Answer::Then::Drip}, true},
      // Nothing arrives to wake the transfer up: the stop itself has to.
      {"silent server, Stop()", {"", Answer::Then::Hang}, false},
      {"silent server, stop token", {"", Answer::Then::Hang}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server([&c](const RecordedRequest&) { return c.answer; });
    std::stop_source source;
    HttpClient client({}, source.get_token());
    Clock::time_point stoppedAt;
    std::thread stopper([&] {
      // The 200 ms delay lets the post connect and start waiting before the stop arrives.
      std::this_thread::sleep_for(200ms);
      stoppedAt = Clock::now();
      if (c.byToken)
        source.request_stop();
      else
        client.Stop();
    });
    const HttpResult result = client.Post(server.BaseUrl() + "/x", "text/plain", "");
    const auto ended = Clock::now();
    stopper.join();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.stopped);
    // The transfer ended within 500 ms of the stop, whichever way the stop was given.
    EXPECT_LT(ended - stoppedAt, 500ms);

    // A stopped client sends nothing more.
    EXPECT_TRUE(client.Post(server.BaseUrl() + "/x", "text/plain", "").stopped);
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(HttpClient, CookiesLiveWithTheClientOnly) {
  LoopbackServer server([](const RecordedRequest& r) {
    // The server sets sid only when the request carries no cookie, so a second request that does
    // carry it shows the client kept it.
    return Answer{HttpReply(200, "OK", "ok", r.Header("Cookie").empty() ? "Set-Cookie: sid=abc; Path=/\r\n" : "")};
  });
  {
    HttpClient client;
    ASSERT_TRUE(client.Post(server.BaseUrl() + "/a", "text/plain", "").ok);
    ASSERT_TRUE(client.Post(server.BaseUrl() + "/b", "text/plain", "").ok);
  }
  HttpClient another;
  ASSERT_TRUE(another.Post(server.BaseUrl() + "/c", "text/plain", "").ok);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Header("Cookie"), "");
  EXPECT_EQ(requests[1].Header("Cookie"), "sid=abc");
  // The new client sends no cookie even though the server set one for the earlier client.
  EXPECT_EQ(requests[2].Header("Cookie"), "");
}

TEST(HttpClient, EveryPostOpensItsOwnConnection) {
  // The server offers to keep the connection; the client must not reuse it.
  LoopbackServer server(Always(HttpReply(200, "OK", "ok", "Connection: keep-alive\r\n"), Answer::Then::KeepAlive));
  HttpClient client;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.Post(server.BaseUrl() + "/x", "text/plain", "").ok);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The numbers 1, 2 and 3 show that each post opened its own connection, even though the server
  // kept each one open.
  EXPECT_EQ(requests[0].connection, 1);
  EXPECT_EQ(requests[1].connection, 2);
  EXPECT_EQ(requests[2].connection, 3);
}

TEST(HttpClient, LargeBodyGoesOutWithoutExpectAndWhole) {
  LoopbackServer server;
  HttpClient client;
  // A 2 MiB body checks that no Expect header and no chunked encoding are sent, and that the body
  // arrives whole.
  const std::string body(2 << 20, 'b');
  ASSERT_TRUE(client.Post(server.BaseUrl() + "/x", "text/plain", body).ok);
  const RecordedRequest r = server.Requests().at(0);
  EXPECT_EQ(r.Header("Expect"), "");
  EXPECT_EQ(r.Header("Transfer-Encoding"), "");
  EXPECT_TRUE(r.body == body);
}

TEST(HttpClient, IgnoresProxySettingsOfTheEnvironment) {
  LoopbackServer server;
  HttpResult result;
  {
    // The proxy points at port 1, where nothing listens, so a successful post shows the
    // environment setting was not used. The variable is restored when the scope ends.
    test::ScopedEnv proxy("http_proxy", "http://127.0.0.1:1");
    result = PostTo(server);
  }
  EXPECT_TRUE(result.ok) << result.error;
}

}  // namespace
}  // namespace kestrum
