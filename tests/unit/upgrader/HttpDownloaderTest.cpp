/*
 * Drives TauCustomHTTP against a LoopbackServer that sends fixed or scripted raw replies. Each
 * test checks the events a request ends in, the requests the server saw and the file left behind.
 * Fetch starts each request on the LoopDispatcher's thread, and DownloadEvents records the
 * handlers' events so a test compares one list once the ending event has come. Cases cover reply
 * kinds, stalls and timeouts, request headers and credentials, ranged resumption, aborts, handlers
 * that start or destroy, local file addresses and capped error bodies, plus proxies through
 * tinyproxy outside Windows. TearDown destroys the component on the UI thread.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "TestSupport.h"
#include "moving/LoopbackServer.h"
#include "platform/LoopDispatcher.h"
#include "upgrader/DownloadEvents.h"
#include "upgrader/HttpDownloader.h"
#ifndef _WIN32
#include "upgrader/TinyProxy.h"
#endif

namespace kestrum::upgrader {
namespace {

using test::Answer;
using test::HttpReply;
using test::LoopbackServer;
using test::RecordedRequest;
using Events = std::vector<std::string>;

// Bytes that differ at every offset, so a block written at the wrong place shows.
std::string Content(size_t size) {
  std::string out(size, '\0');
  // The letter at i is (7i + i/26) mod 26, so neighbouring bytes differ: i=0 gives 'a', i=1 gives
  // 'h'.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return out;
}

// Serves `content`, honouring a "bytes=a-" range as a server with resumption does.
Answer ServeRanges(const std::string& content, const RecordedRequest& request) {
  // With no Range header, or one not starting with "bytes=", the whole content is sent with 200.
  const std::string range = request.Header("Range");
  if (range.rfind("bytes=", 0) != 0) return {HttpReply(200, "OK", content)};
  // stoul stops at the '-', so "bytes=4096-" gives 4096.
  const size_t from = std::stoul(range.substr(6));
  if (from >= content.size())
    return {HttpReply(416, "Range Not Satisfiable", "",
                      "Content-Range: bytes */" + std::to_string(content.size()) + "\r\n")};
  // Otherwise 206 with the tail; from 4096 of 20000 the header reads "bytes 4096-19999/20000".
  return {HttpReply(206, "Partial Content", content.substr(from),
                    "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(content.size() - 1) + "/" +
                        std::to_string(content.size()) + "\r\n")};
}

class HttpDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = std::make_unique<TauCustomHTTP>(ui);
    // Installs the recording handlers first, so a test that sets its own handler replaces just
    // that one.
    events.Attach(*http);
  }
  void TearDown() override {
    // Destroyed on the UI thread, where its requests ran; if a test already reset http, this reset
    // does nothing.
    ui.RunAndWait([&] { http.reset(); });
  }

  // Sets URL and starts the request on the UI thread without waiting, then blocks until an ending
  // event is recorded and the UI queue has drained; resumeStart is StartRequest's first argument.
  Events Fetch(const std::string& url, uint32_t resumeStart = 0) {
    bool started = false;
    ui.RunAndWait([&] {
      http->URL = url;
      started = http->StartRequest(resumeStart, 0, false);
    });
    EXPECT_TRUE(started);
    return events.WaitEnd(ui);
  }

  platform::LoopDispatcher ui;
  test::DownloadEvents events;
  std::unique_ptr<TauCustomHTTP> http;
  test::TempDir dir;
};

// Replies and failures and the events they end in; `toFile` sends the body to
// a file, whose content afterwards is `fileAfter` ("-": no file).
struct ReplyCase {
  const char* name;
  std::string reply;
  bool toFile;
  Events expected;
  std::string fileAfter;
};

TEST_F(HttpDownloaderTest, EachReplyEndsInItsEvents) {
  // Replies are sent raw; the events list the handler calls in order, and RequestFailed follows
  // each error event.
  const ReplyCase cases[] = {
      {"200 into memory", HttpReply(200, "OK", "hello"), false, {"Done 5 hello"}, "-"},
      {"200 into a file", HttpReply(200, "OK", "hello"), true, {"Done 5"}, "hello"},
      {"404 body to the error event, no file",
       HttpReply(404, "Not Found", "gone"),
       true,
       {"HTTPError 404 gone", "RequestFailed"},
       "-"},
      {"body shorter than announced, partial file kept",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcdef",
       true,
       {"Incomplete 6/10", "RequestFailed"},
       "abcdef"},
      {"no Content-Length: ends with the connection", "HTTP/1.1 200 OK\r\n\r\nabcdef", false, {"Done 6 abcdef"}, "-"},
      {"chunked body cut: no success, however short",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n",
       true,
       {"Incomplete 6/0", "RequestFailed"},
       "abcdef"},
      {"closed without an answer", "", false, {"NoResponse", "RequestFailed"}, "-"},
      {"not HTTP at all", "SSH-2.0-OpenSSH\r\n\r\n", false, {"NoResponse", "RequestFailed"}, "-"},
      {"redirect loop",
       "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n",
       false,
       {"NoResponse", "RequestFailed"},
       "-"},
      {"huge header",
       "HTTP/1.1 200 OK\r\nX-Big: " + std::string(300000, 'x') + "\r\nContent-Length: 2\r\n\r\nok",
       false,
       {"NoResponse", "RequestFailed"},
       "-"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server per case sends c.reply to every request.
    LoopbackServer server([&](const RecordedRequest&) { return Answer{c.reply}; });
    const auto file = dir / "out.bin";
    // Removed first so the "-" check sees only what this case produced.
    std::filesystem::remove(file);
    http->OutputFileName = c.toFile ? file.string() : "";
    EXPECT_EQ(Fetch(server.BaseUrl() + "/f"), c.expected);
    if (c.fileAfter == "-")
      EXPECT_FALSE(std::filesystem::exists(file));
    else
      EXPECT_EQ(test::ReadFile(file), c.fileAfter);
  }
}

TEST_F(HttpDownloaderTest, ReceiveTimeOutEndsAStalledBody) {
  LoopbackServer server([](const RecordedRequest&) {
    return Answer{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", Answer::Then::Hang};
  });
  // With ReceiveTimeout at 1000 and the server hanging after 3 of 10 bytes, the request ends as
  // Incomplete 3/10.
  http->Timeouts.ReceiveTimeout = 1000;
  EXPECT_EQ(Fetch(server.BaseUrl() + "/stall"), (Events{"Incomplete 3/10", "RequestFailed"}));
}

TEST_F(HttpDownloaderTest, RequestCarriesSettingsAndAddressWithoutSchemeIsHttp) {
  LoopbackServer server;
  http->ExtraHeaders = {"X-One: 1"};
  http->Range = {5, 9};
  http->Referer = "http://ref/";
  http->RequestCacheOptions |= coPragmaNoCache;
  // The address has no scheme yet is fetched over HTTP; "Done 4 <r/>" is the default
  // LoopbackServer's answer.
  EXPECT_EQ(Fetch("127.0.0.1:" + std::to_string(server.Port()) + "/a/b.txt"), Events{"Done 4 <r/>"});
  const RecordedRequest request = server.Requests().at(0);
  EXPECT_EQ(request.RequestLine(), "GET /a/b.txt HTTP/1.1");
  EXPECT_EQ(request.Header("X-One"), "1");
  EXPECT_EQ(request.Header("Range"), "bytes=5-9");
  EXPECT_EQ(request.Header("Referer"), "http://ref/");
  EXPECT_EQ(request.Header("Pragma"), "no-cache");
  EXPECT_EQ(request.Header("Accept"), "text/html, */*");
  EXPECT_EQ(request.Header("User-Agent"), http->UserAgent);

  // Setting PostData makes the next request a POST with a form content type and this body.
  http->PostData = "a=1&b=2";
  EXPECT_EQ(Fetch(server.BaseUrl() + "/post"), Events{"Done 4 <r/>"});
  const RecordedRequest post = server.Requests().at(1);
  EXPECT_EQ(post.RequestLine(), "POST /post HTTP/1.1");
  EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(post.body, "a=1&b=2");
}

TEST_F(HttpDownloaderTest, ResumeComparesTheOverlapAndStartsOverOnMismatch) {
  const std::string content = Content(20000);
  LoopbackServer server([&](const RecordedRequest& r) { return ServeRanges(content, r); });
  const auto file = dir / "resume.bin";
  http->OutputFileName = file.string();
  // ranges lists the Range header of each request a case sends, "" meaning none: a matching
  // overlap needs one request, while a mismatch or a file shorter than the start sends a second,
  // unranged one.
  struct Case {
    const char* name;
    std::string existing;
    std::vector<std::string> ranges;  // of the requests sent
  } cases[] = {
      {"overlap matches: only the rest is fetched", content.substr(0, 8192), {"bytes=4096-"}},
      {"overlap differs: fetched whole again", std::string(8192, 'x'), {"bytes=4096-", ""}},
      {"start past the end of the file: fetched whole", content.substr(0, 100), {"bytes=4096-", ""}},
  };
  // Counts requests from earlier cases, since one server serves all three.
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(file, c.existing);
    // Resumes at 4096, so part of the existing file overlaps the reply; whatever the case, the
    // file must end as the full content.
    EXPECT_EQ(Fetch(server.BaseUrl() + "/big", 4096), Events{"Done 20000"});
    EXPECT_EQ(test::ReadFile(file), content);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), seen + c.ranges.size());
    for (size_t i = 0; i < c.ranges.size(); ++i) EXPECT_EQ(requests[seen + i].Header("Range"), c.ranges[i]);
    seen = requests.size();
  }
}

TEST_F(HttpDownloaderTest, RangeNotSatisfiableChecksTheFullLength) {
  const std::string content = Content(5000);
  const auto file = dir / "done.bin";
  http->OutputFileName = file.string();
  {
    SCOPED_TRACE("the file is already whole");
    LoopbackServer server([&](const RecordedRequest& r) { return ServeRanges(content, r); });
    test::WriteFile(file, content);
    // Resuming at the file's full 5000 bytes gets 416; the second request asks "bytes=0-" and,
    // with the length unchanged, the request ends in RequestFailed then NoData and leaves the file
    // alone.
    EXPECT_EQ(Fetch(server.BaseUrl() + "/f", 5000), (Events{"RequestFailed", "NoData"}));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Range"), "bytes=0-");
    EXPECT_EQ(test::ReadFile(file), content);
  }
  {
    SCOPED_TRACE("the file on the server changed length");
    int n = 0;
    const std::string changed = Content(7000);
    LoopbackServer server([&](const RecordedRequest& r) {
      // The first request always gets 416 with no Content-Range; later ones are served from the
      // 7000-byte content.
      return ++n == 1 ? Answer{HttpReply(416, "Range Not Satisfiable", "")} : ServeRanges(changed, r);
    });
    test::WriteFile(file, content);
    // The changed length makes a third, unranged request fetch the new content whole.
    EXPECT_EQ(Fetch(server.BaseUrl() + "/f", 5000), Events{"Done 7000"});
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.Requests()[2].Header("Range"), "");
    EXPECT_EQ(test::ReadFile(file), changed);
  }
}

TEST_F(HttpDownloaderTest, PasswordRequestTakesRealmAndTriesAgain) {
  LoopbackServer server([](const RecordedRequest& r) {
    // Only the credentials u and p get 200; anything else gets 401 with realm x.
    if (r.Header("Authorization") == "Basic dTpw") return Answer{HttpReply(200, "OK", "secret")};
    return Answer{HttpReply(401, "Unauthorized", "no", "WWW-Authenticate: Basic realm=\"x\"\r\n")};
  });
  for (bool tryAgain : {true, false}) {
    SCOPED_TRACE(tryAgain ? "answered" : "left alone");
    // Cleared each round because the first round's handler leaves u and p set.
    http->HTTPUsername.clear();
    http->HTTPPassword.clear();
    // The handler gets the realm and sets again to retry; it fills credentials only while none are
    // set, so a second 401 cannot loop.
    http->OnAuthorizationRequest = [&](TauCustomHTTP& sender, const std::string& realm, bool& again) {
      events.Add("Auth " + realm);
      if (!tryAgain || !sender.HTTPUsername.empty()) return;
      sender.HTTPUsername = "u";
      sender.HTTPPassword = "p";
      again = true;
    };
    const Events expected =
        tryAgain ? Events{"Auth x", "Done 6 secret"} : Events{"Auth x", "HTTPError 401 no", "RequestFailed"};
    EXPECT_EQ(Fetch(server.BaseUrl() + "/p"), expected);
  }
}

// What an address writes of the credentials is used; what it leaves out comes
// from HTTPUsername / HTTPPassword.
TEST_F(HttpDownloaderTest, CredentialsFromTheAddressAndTheSettings) {
  std::string seen;
  LoopbackServer server([&](const RecordedRequest& r) {
    seen = r.Header("Authorization");
    return Answer{HttpReply(200, "OK", "ok")};
  });
  const std::string hostPort = server.BaseUrl().substr(7);
  const struct {
    const char* userInUrl;  // "user:pass@" or a part of it
    const char* user;
    const char* password;
    const char* header;
  } cases[] = {
      {"", "u", "p", "Basic dTpw"},      // u:p
      {"a:b@", "u", "p", "Basic YTpi"},  // a:b
      {"a@", "u", "p", "Basic YTpw"},    // a:p
      {":b@", "u", "p", "Basic dTpi"},   // u:b
      {"a@", "", "", "Basic YTo="},      // a:
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userInUrl);
    http->HTTPUsername = c.user;
    http->HTTPPassword = c.password;
    // Each expected header is the Basic form of the pair noted beside its case.
    EXPECT_EQ(Fetch("http://" + std::string(c.userInUrl) + hostPort + "/f"), Events{"Done 2 ok"});
    EXPECT_EQ(seen, c.header);
  }
}

TEST_F(HttpDownloaderTest, HeaderHandlerRefusesTheBody) {
  LoopbackServer server([](const RecordedRequest&) {
    return Answer{
        HttpReply(200, "OK", "body", "Content-Type: text/plain\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n")};
  });
  const auto file = dir / "refused.bin";
  http->OutputFileName = file.string();
  // Sees the status, type, length and parsed date; setting cont to false refuses the body, so
  // Refused ends the request and no file is created.
  http->OnHeaderInfo = [&](TauCustomHTTP&, const TauHTTPHeaderInfo& h, bool& cont) {
    events.Add("Header " + std::to_string(h.StatusCode) + " " + h.ContentType + " " + std::to_string(h.ContentLength) +
               (h.LastModified == ParseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT") ? " dated" : " undated"));
    cont = false;
  };
  EXPECT_EQ(Fetch(server.BaseUrl() + "/r"), (Events{"Header 200 text/plain 4 dated", "Refused"}));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HttpDownloaderTest, LocalFiles) {
  const auto present = dir / "local.txt";
  test::WriteFile(present, "local bytes");
  // A local file reports Done with its size and, with no output file set, its content.
  EXPECT_EQ(Fetch(test::FileUrl(present)), Events{"Done 11 local bytes"});
  const std::string missing = (dir / "missing.txt").string();
  // A missing local file is reported as HTTPError 404 carrying the open error's text.
  EXPECT_EQ(Fetch(test::FileUrl(missing)),
            (Events{"HTTPError 404 Cannot open file " + missing + ": No such file or directory", "RequestFailed"}));

  // A release nobody may write, not even root: a program that is running.
#ifdef _WIN32
  // This test program: Windows keeps a running .exe from being written or
  // deleted, and it must still be readable.
  wchar_t self[MAX_PATH];
  // GetModuleFileNameW returns 0 on failure; MAX_PATH is the buffer length in characters.
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::filesystem::path running = self;
  http->OutputFileName = (dir / "tool.uTMP").string();
  EXPECT_EQ(Fetch(test::FileUrl(running)), Events{"Done " + std::to_string(std::filesystem::file_size(running))});
  EXPECT_TRUE(test::ReadFile(dir / "tool.uTMP") == test::ReadFile(running));
#else
  const auto release = dir / "release";
  std::filesystem::create_directories(release);
  // A copy of /bin/sleep made read-only and executable; while it runs it is fetched through a file
  // address into an output file.
  std::filesystem::copy_file("/bin/sleep", release / "tool");
  ::chmod((release / "tool").c_str(), 0555);
  // The child runs the copy with argument 5; _exit(127) is reached only if exec fails.
  const pid_t running = ::fork();
  if (running == 0) {
    ::execl((release / "tool").c_str(), "tool", "5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A short pause so the child has started running the copy before it is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  http->OutputFileName = (dir / "tool.uTMP").string();
  EXPECT_EQ(Fetch(test::FileUrl(release / "tool")),
            Events{"Done " + std::to_string(std::filesystem::file_size("/bin/sleep"))});
  EXPECT_EQ(test::ReadFile(dir / "tool.uTMP"), test::ReadFile("/bin/sleep"));
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
#endif

  // A resumed local download goes on after the part it has (its head is
  // never read again), or starts over when that part does not fit.
  const struct {
    const char* existing;
    const char* after;
  } resumes[] = {{"LOCAL bytes", "LOCAL bytes"}, {"LOCAL BYTES", "local bytes"}, {"loc", "local bytes"}};
  // Resuming at 5 of "local bytes": "LOCAL bytes" matches from byte 5 on and is kept as it is,
  // "LOCAL BYTES" differs there and "loc" is shorter than 5, so both are fetched whole.
  http->OutputFileName = (dir / "part.uTMP").string();
  for (const auto& c : resumes) {
    SCOPED_TRACE(c.existing);
    test::WriteFile(dir / "part.uTMP", c.existing);
    // "Done 11" counts the whole file, including the part already there.
    EXPECT_EQ(Fetch(test::FileUrl(present), 5), Events{"Done 11"});
    EXPECT_EQ(test::ReadFile(dir / "part.uTMP"), c.after);
  }
}

TEST_F(HttpDownloaderTest, AbortEndsAtOnceAndDeletesTheFile) {
  // Announces a megabyte and then drips, so the request is mid-body when aborted.
  LoopbackServer server([](const RecordedRequest&) {
    return Answer{"HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\nfirst", Answer::Then::Drip};
  });
  const auto file = dir / "aborted.bin";
  http->OutputFileName = file.string();
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard" : "soft");
    bool again = true;
    // On the first progress after start, a second StartRequest must return false while the first
    // runs, then AbortRequest ends it in the mode hard selects.
    http->OnTransferProgress = [&](TauCustomHTTP& sender, const std::string&, uint64_t, uint64_t, uint32_t, uint32_t,
                                   uint8_t, float, const std::string&) {
      if (!sender.Started()) return;
      again = sender.StartRequest();  // refused while one runs
      sender.AbortRequest(true, hard);
    };
    // In both modes the only event is Aborted, and the partial file is removed.
    EXPECT_EQ(Fetch(server.BaseUrl() + "/slow"), Events{"Aborted"});
    EXPECT_FALSE(again);
    ui.RunAndWait([&] { EXPECT_FALSE(http->Started()); });
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST_F(HttpDownloaderTest, WaitingRequestReturnsWhenDone) {
  LoopbackServer server;
  bool result = false;
  ui.RunAndWait([&] {
    http->URL = server.BaseUrl() + "/w";
    // With true as third argument StartRequest returns only after completion, on this same thread,
    // so the events are already recorded and Take needs no wait.
    result = http->StartRequest(0, 0, true);
    // The completion has run by now.
    EXPECT_FALSE(http->Started());
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(events.Take(), Events{"Done 4 <r/>"});
}

TEST_F(HttpDownloaderTest, HandlersMayStartTheNextRequestOrDestroyTheComponent) {
  LoopbackServer server;
  int done = 0;
  // Replaces the recording OnDone: the first call starts the next request from inside the handler,
  // and the second marks the end for WaitEnd.
  http->OnDone = [&](TauCustomHTTP& sender, const std::string&, const std::string& data, uint64_t) {
    events.Add("Done " + data, ++done == 2);
    // The upgrader fetches its next file from here.
    if (done == 1) {
      sender.URL = server.BaseUrl() + "/second";
      events.Add(sender.StartRequest() ? "started" : "refused");
    }
  };
  EXPECT_EQ(Fetch(server.BaseUrl() + "/first"), (Events{"Done <r/>", "started", "Done <r/>"}));
  ui.RunAndWait([&] { EXPECT_FALSE(http->Started()); });
  EXPECT_EQ(server.Requests().size(), 2u);

  http->OnDone = [&](TauCustomHTTP&, const std::string&, const std::string&, uint64_t) {
    // The component is destroyed inside its own OnDone, and the handler still records the end;
    // TearDown's reset then finds nothing.
    http.reset();
    events.Add("destroyed", true);
  };
  EXPECT_EQ(Fetch(server.BaseUrl() + "/third"), Events{"destroyed"});
  EXPECT_EQ(http, nullptr);
}

#ifndef _WIN32  // tinyproxy is a Linux program
class ProxyTest : public HttpDownloaderTest {
 protected:
  void SetUp() override {
    // Skips before the base SetUp when no tinyproxy program is found, so no component is made.
    if (test::TinyProxy::Program().empty()) GTEST_SKIP() << "tinyproxy is not installed";
    HttpDownloaderTest::SetUp();
  }
  // tinyproxy adds a Via header naming itself, which marks a request that passed through it.
  static bool ViaProxy(const RecordedRequest& r) { return r.Header("Via").find("tinyproxy") != std::string::npos; }
};

TEST_F(ProxyTest, NamedProxyAndItsBypassList) {
  LoopbackServer server;
  test::TinyProxy open(dir.path());
  http->Proxy.AccessType = TauHTTPAccessType::atUseProxy;
  http->Proxy.ProxyServer = "127.0.0.1";
  http->Proxy.ProxyPort = open.Port();
  // An empty bypass list sends even the loopback server's address through the proxy.
  http->Proxy.ProxyBypass = "";
  EXPECT_EQ(Fetch(server.BaseUrl() + "/p1"), Events{"Done 4 <r/>"});
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(ViaProxy(server.Requests()[0]));

  SCOPED_TRACE("default bypass list: loopback goes direct");
  // A default TauHTTPProxy's bypass list covers loopback, so this request goes direct.
  http->Proxy.ProxyBypass = TauHTTPProxy{}.ProxyBypass;
  EXPECT_EQ(Fetch(server.BaseUrl() + "/p2"), Events{"Done 4 <r/>"});
  EXPECT_FALSE(ViaProxy(server.Requests().at(1)));
}

TEST_F(ProxyTest, ProxyAsksForItsPassword) {
  LoopbackServer server;
  test::TinyProxy proxy(dir.path(), "pu", "pp");
  http->Proxy.AccessType = TauHTTPAccessType::atUseProxy;
  http->Proxy.ProxyServer = "127.0.0.1";
  http->Proxy.ProxyPort = proxy.Port();
  http->Proxy.ProxyBypass = "";
  // Without a proxy-auth handler the proxy's 407 ends the request, and nothing reaches the server.
  Events got = Fetch(server.BaseUrl() + "/p");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].substr(0, 13), "HTTPError 407");
  EXPECT_TRUE(server.Requests().empty());

  // The handler first sees an empty user; again is true only then, so a wrong password cannot
  // retry for ever.
  http->OnProxyAuthenticationRequest = [&](TauCustomHTTP&, std::string& user, std::string& password, bool& again) {
    events.Add("ProxyAuth " + user);
    again = user.empty();
    user = "pu";
    password = "pp";
  };
  EXPECT_EQ(Fetch(server.BaseUrl() + "/p"), (Events{"ProxyAuth ", "Done 4 <r/>"}));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(ViaProxy(server.Requests()[0]));
}

TEST_F(ProxyTest, PreconfiguredFollowsTheEnvironmentAndDirectIgnoresIt) {
  LoopbackServer server;
  test::TinyProxy proxy(dir.path());
  // http_proxy points at tinyproxy and both no_proxy spellings are cleared, so only atPreconfig
  // picks up the environment's proxy.
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
  ::setenv("http_proxy", proxyUrl.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  const struct {
    TauHTTPAccessType access;
    bool viaProxy;
  } cases[] = {{TauHTTPAccessType::atPreconfig, true}, {TauHTTPAccessType::atDirect, false}};
  for (const auto& c : cases) {
    http->Proxy.AccessType = c.access;
    EXPECT_EQ(Fetch(server.BaseUrl() + "/e"), Events{"Done 4 <r/>"});
    EXPECT_EQ(ViaProxy(server.Requests().back()), c.viaProxy);
  }
  ::unsetenv("http_proxy");
}

#endif

// An error page is read for its message only: a server sending 200 MB with
// a 404 costs no more than the head that is kept.
TEST_F(HttpDownloaderTest, AnEndlessErrorBodyKeepsOnlyItsHead) {
  // A 200 MiB body with a 404: the error event keeps only the first kErrorBodyLimit bytes, and
  // progress data never exceeds that.
  const std::string body(200u << 20, 'e');
  size_t peak = 0;
  http->OnTransferProgress = [&](TauCustomHTTP&, const std::string&, uint64_t, uint64_t, uint32_t, uint32_t, uint8_t,
                                 float, const std::string& data) { peak = std::max(peak, data.size()); };
  for (const bool toFile : {false, true}) {
    SCOPED_TRACE(toFile);
    LoopbackServer server([&](const RecordedRequest&) { return Answer{HttpReply(404, "Not Found", body)}; });
    http->OutputFileName = toFile ? (dir / "out.bin").string() : "";
    const Events got = Fetch(server.BaseUrl() + "/f");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "HTTPError 404 " + body.substr(0, TauCustomHTTP::kErrorBodyLimit));
    EXPECT_LE(peak, TauCustomHTTP::kErrorBodyLimit);
    // An error reply leaves no output file in either mode.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
  }
}

// A server that trickles its answer (a header line, or a body byte, every
// so often, each in time for the idle limit) ends as stalled at the
// low-speed window, instead of holding the transfer for ever.
TEST_F(HttpDownloaderTest, ATricklingServerEndsAtTheLowSpeedWindow) {
  const struct {
    const char* name;
    std::string head, drop;  // sent once, then `drop` every 100 ms
  } cases[] = {
      {"a header line at a time", "HTTP/1.1 200 OK\r\n", "X-Slow: a\r\n"},
      {"a body byte at a time", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "x"},
  };
  // A drop arrives every 100 ms, well inside StallSeconds, so only the one-second low-speed window
  // can end the transfer, and StallCause must report TooSlow.
  http->StallSeconds = 5;
  http->LowSpeedSeconds = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int port = 0;
    // A raw socket server rather than LoopbackServer, so it can send a piece every 100 ms until
    // done is set.
    const test::net::Socket listener = test::net::Listen(1, port);
    std::atomic<bool> done{false};
    std::thread server([&] {
      const test::net::Socket s = test::net::Accept(listener);
      char request[4096];
      test::net::Receive(s, request, sizeof request);
      bool ok = test::net::SendAll(s, c.head);
      // Stops when done is set or a send fails once the client has closed.
      while (ok && !done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ok = test::net::SendAll(s, c.drop);
      }
      test::net::Close(s);
    });
    Fetch("http://127.0.0.1:" + std::to_string(port) + "/f");
    // Stops the sender before the listener is closed and the thread joined.
    done = true;
    test::net::Close(listener);
    server.join();
    ui.RunAndWait([&] {
      EXPECT_TRUE(http->Stalled());
      EXPECT_EQ(http->StallCause(), TauCustomHTTP::StallKind::TooSlow);
    });
  }
}

// A server that stops sending ends the transfer as stalled, before or
// after its headers, instead of holding it for ever.
TEST_F(HttpDownloaderTest, AStalledServerEndsTheTransfer) {
  const struct {
    const char* name;
    Answer answer;
    Events expected;
  } cases[] = {
      {"accepts and says nothing", {"", Answer::Then::Hang}, {"NoResponse", "RequestFailed"}},
      {"stops after the headers",
       {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", Answer::Then::Hang},
       {"Incomplete 3/10", "RequestFailed"}},
  };
  // With StallSeconds at 1, a silent server ends the request as NoResponse before headers and as
  // Incomplete after them.
  http->StallSeconds = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const RecordedRequest&) { return c.answer; });
    EXPECT_EQ(Fetch(server.BaseUrl() + "/f"), c.expected);
    ui.RunAndWait([&] { EXPECT_TRUE(http->Stalled()); });
  }
  // An answer that comes is no stall.
  LoopbackServer slow([&](const RecordedRequest&) { return Answer{HttpReply(200, "OK", "ok")}; });
  EXPECT_EQ(Fetch(slow.BaseUrl() + "/f"), Events{"Done 2 ok"});
  // An answer that arrives clears the stall left by the previous request.
  ui.RunAndWait([&] { EXPECT_FALSE(http->Stalled()); });
}

}  // namespace
}  // namespace kestrum::upgrader
