// Moving pictures through the stand-in: fetching from a second loopback site,
// uploads, serving the stored pictures back, the failure answers and the
// three stop codes; and the program itself from the command line.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ServiceTestSupport.h"

extern char** environ;

namespace kestrum::test {
namespace {

// The account list always holds one account, "seller" with password "pw". accountExtras is spliced
// inside that account's object and serviceExtras after the list, so each must start with a comma,
// as in Config("", R"(, "maxPictureBytes": 4096)").
std::string Config(std::string_view accountExtras = "", std::string_view serviceExtras = "") {
  return R"({"accounts": [{"user": "seller", "password": "pw")" + std::string(accountExtras) + "}]" +
         std::string(serviceExtras) + "}";
}

// Expects a successful transfer: status 200, an empty error code and the first listed image
// address. It returns an empty string when no image comes back, so a failed transfer shows up as
// an expectation failure rather than a crash.
std::string NewAddressOf(const Reply& r) {
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(ErrorOf(r.body).first, "") << r.body;
  auto images = ImagesOf(r.body);
  return images.empty() ? std::string() : images.front();
}

// Turns an absolute picture address into the path the test client can request. It checks that the
// address starts with the service's own URL followed by "/photos/".
std::string PathOf(const std::string& address, const RunningService& service) {
  EXPECT_TRUE(address.starts_with(service.url() + "/photos/")) << address;
  return address.substr(service.url().size());
}

TEST(Transfer, DownloadFetchesFromTheSiteAndServesThePictureBack) {
  PictureSite site;
  std::string picture = JpegBytes("dress");
  site.Put("shop/dress 1.jpg", picture);
  RunningService service(Config());
  std::string session = service.Login("seller", "pw");

  // "?" and "&" travel through both encoding layers and reach the site intact.
  std::string address = site.Url("/site/shop/dress 1.jpg?w=800&h=600");
  std::string moved = NewAddressOf(service.Download(session, address));
  // The space in the file name reaches the site percent-encoded, while the query with "?" and "&"
  // arrives unchanged.
  EXPECT_EQ(site.LastTarget(), "/site/shop/dress%201.jpg?w=800&h=600");
  Reply served = service.Get(PathOf(moved, service));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, picture);
  // The stored name keeps the original file name after a dash, with the space turned into "_".
  EXPECT_TRUE(moved.ends_with("-dress_1.jpg")) << moved;

  // As written in a description, "&amp;" stands for "&".
  NewAddressOf(service.Download(session, site.Url("/site/shop/dress 1.jpg?a=1&amp;b=2")));
  EXPECT_EQ(site.LastTarget(), "/site/shop/dress%201.jpg?a=1&b=2");

  // Each transfer is a new picture with an address of its own.
  std::string again = NewAddressOf(service.Download(session, address));
  EXPECT_NE(again, moved);
  EXPECT_EQ(service.Get(PathOf(again, service)).body, picture);
}

TEST(Transfer, DownloadFailuresAreErrorDocuments) {
  PictureSite site;
  site.Put("page.html", "<html>not found, sorry</html>", "text/html");
  site.Put("big.jpg", JpegBytes(std::string(5000, 'x')));
  site.Put("fits.jpg", JpegBytes(std::string(3000, 'x')));
  // The 4096-byte limit lies between the 3000-byte and 5000-byte payloads, so big.jpg must be
  // refused and fits.jpg accepted.
  RunningService service(Config("", R"(, "maxPictureBytes": 4096, "fetchTimeoutSeconds": 5)"));
  std::string session = service.Login("seller", "pw");

  struct Case {
    std::string address;
    const char* code;
  } cases[] = {
      {site.Url("/site/missing.jpg"), "20001"},   {site.Url("/redirect"), "20001"},  // redirects are not followed
      {"http://127.0.0.1:1/closed.jpg", "20001"},                                    // nothing listens there
      {site.Url("/site/page.html"), "20003"},     {site.Url("/site/big.jpg"), "20002"},
      {"http://10.20.30.40/x.jpg", "20004"},  // only the configured hosts are ever contacted
      {"http://user@127.0.0.1/x.jpg", "20004"},   {"file:///C:/pics/a.jpg", "20004"},
      {"ftp://127.0.0.1/a.jpg", "20004"},
  };
  // Failures still come back with HTTP status 200; the error travels in the body as a code and a
  // non-empty message.
  for (const auto& c : cases) {
    Reply r = service.Download(session, c.address);
    EXPECT_EQ(r.status, 200);
    auto [code, message] = ErrorOf(r.body);
    EXPECT_EQ(code, c.code) << c.address << " -> " << r.body;
    EXPECT_FALSE(message.empty());
  }
  // A request without an image field gets 10002.
  EXPECT_EQ(ErrorOf(service.Post("/moving/new/download", FormBodyOf({{"session", session}})).body).first, "10002");
  // "%25G0" form-decodes to "%G0", which is not a valid escape in the inner layer, so the request
  // gets 10003.
  EXPECT_EQ(ErrorOf(service.Post("/moving/new/download", "session=" + session + "&image=%25G0").body).first, "10003");
  // A picture just under the limit still goes through, so the size check does not refuse
  // everything.
  NewAddressOf(service.Download(session, site.Url("/site/fits.jpg")));
}

TEST(Transfer, UploadStoresUnderASafeNameAndServesItBack) {
  RunningService service(Config());
  std::string session = service.Login("seller", "pw");
  std::string picture = JpegBytes("local");
  // The client sends the path exactly as it follows "file:///", code-page bytes included.
  std::string moved = NewAddressOf(service.Upload(session, "C:/My Pics/../../\xD6\xD0 evil name.jpg", picture));
  std::string path = PathOf(moved, service);
  EXPECT_EQ(service.Get(path).body, picture);
  // The ".." folders from the client's path do not reach the stored name.
  EXPECT_TRUE(moved.ends_with("-evil_name.jpg")) << moved;

  // Everything stored lies inside the account's folder, and nothing else is there.
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(service.DataDir()))
    if (e.is_regular_file()) files.push_back(e.path());
  // Exactly one regular file anywhere under the data folder, and it sits directly in the account's
  // folder. The ".." parts of the sent path therefore placed nothing outside it.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].parent_path(), service.DataDir() / "seller");
  EXPECT_EQ(ReadFile(files[0]), picture);

  // UploadBody(...) returns the content type first and the multipart body second. UploadBody("",
  // "", "").first is used only for a multipart content type to pair with a custom body.
  struct Case {
    std::string query;
    std::string body;
    std::string contentType;
    const char* code;
  } cases[] = {
      {"?session=" + session, UploadBody("a.txt", "text/plain", "just text").second, UploadBody("", "", "").first,
       "20003"},
      {"?session=" + session, "", UploadBody("", "", "").first, "10003"},
      {"?session=" + session, "a=1", "application/x-www-form-urlencoded", "10002"},
      {"?session=wrong", UploadBody("a.jpg", "image/jpeg", picture).second, UploadBody("", "", "").first, "30010"},
      {"", UploadBody("a.jpg", "image/jpeg", picture).second, UploadBody("", "", "").first, "30010"},
  };
  // Expected codes: 20003 for a text file, 10003 for an empty multipart body, 10002 for a form
  // without the file, and 30010 for a wrong or missing session.
  for (const auto& c : cases) {
    Reply r = service.Post("/moving/new/upload" + c.query, c.body, c.contentType);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(ErrorOf(r.body).first, c.code) << c.query << " " << c.body.substr(0, 80) << " -> " << r.body;
  }
}

TEST(Transfer, StoredPicturesAreOnlyServedByTheirOwnNames) {
  RunningService service(Config());
  std::string session = service.Login("seller", "pw");
  std::string path = PathOf(NewAddressOf(service.Upload(session, "a.jpg", JpegBytes("x"))), service);
  // The file sits in the data folder one level above the account's folder. Every bad path below
  // must neither reach it nor echo its contents.
  WriteFile(service.DataDir() / "secret.txt", "secret");
  // The cases cover escapes through encoded and plain "..", a hidden name, a well-formed but
  // unknown picture name, and another account's folder.
  for (std::string bad : {"/photos/seller/..%2Fsecret.txt", "/photos/..%2F/secret.txt", "/photos/seller/.hidden",
                          "/photos/../secret.txt", "/photos/seller/00000009-none.jpg", "/photos/nobody/a.jpg"}) {
    Reply r = service.Get(bad);
    EXPECT_EQ(r.status, 404) << bad;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << bad;
  }
  // The real picture is still served, so the 404s above are not a blanket refusal.
  EXPECT_EQ(service.Get(path).status, 200);
}

TEST(Transfer, StopCodes) {
  struct Case {
    const char* switches;
    // Even attempts download and odd ones upload, so both kinds count toward the same limit.
    int okTransfers;  // transfers that succeed before the stop code
    const char* code;
    const char* message;
  } cases[] = {
      {R"(, "quotaPictures": 2)", 2, "30019", "图片空间已满，请清理后再试。"},
      {R"(, "quotaBytes": 40)", 1, "30019", "图片空间已满，请清理后再试。"},
      {R"(, "sessionTransfers": 2)", 2, "30010", "会话已过期，请重新登录。"},
      {R"(, "suspendAfterTransfers": 1)", 1, "50120", "帐号已被冻结，请联系客服。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    PictureSite site;
    site.Put("p.jpg", JpegBytes(std::string(20, 'p')));  // 33 bytes
    RunningService service(Config(c.switches));
    std::string session = service.Login("seller", "pw");
    for (int i = 0; i < c.okTransfers; ++i)
      NewAddressOf(i % 2 ? service.Upload(session, "p.jpg", JpegBytes(std::string(20, 'u')))
                         : service.Download(session, site.Url("/site/p.jpg")));
    // Once the limit is reached, a download and an upload both get the same code and message.
    for (const Reply& r : {service.Download(session, site.Url("/site/p.jpg")),
                           service.Upload(session, "p.jpg", JpegBytes(std::string(20, 'u')))}) {
      auto [code, message] = ErrorOf(r.body);
      EXPECT_EQ(code, c.code) << r.body;
      EXPECT_EQ(message, c.message);
    }
  }
  // A suspended account cannot log in again either; an expired session can.
  RunningService suspended(Config(R"(, "suspendAfterTransfers": 1)"));
  std::string session = suspended.Login("seller", "pw");
  NewAddressOf(suspended.Upload(session, "p.jpg", JpegBytes("u")));
  // Logging in again after the suspending transfer is refused with the suspension code.
  Reply login = suspended.Post("/moving2/login", FormBodyOf({{"username", "seller"}, {"password", "pw"}}));
  EXPECT_EQ(ErrorOf(login.body).first, "50120");
}

// Eight uploads race against a limit of three pictures. Exactly three must succeed, five must be
// refused with 30019, and exactly three files may remain on disk.
TEST(Transfer, ConcurrentUploadsCannotOverrunTheQuota) {
  RunningService service(Config(R"(, "quotaPictures": 3)"));
  std::string session = service.Login("seller", "pw");
  std::vector<std::string> codes(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < codes.size(); ++i)
    threads.emplace_back([&, i] { codes[i] = ErrorOf(service.Upload(session, "p.jpg", JpegBytes("c")).body).first; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), ""), 3);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "30019"), 5);
  size_t stored = 0;
  for (const auto& e : std::filesystem::directory_iterator(service.DataDir() / "seller")) stored += e.is_regular_file();
  EXPECT_EQ(stored, 3u);
}

// With one turn and 100 ms each, three requests at once cannot end before 300 ms.
TEST(Transfer, RequestsBeyondTheLimitWaitTheirTurn) {
  // Only one request is handled at a time and each takes 100 ms, so three concurrent logins take
  // at least 300 ms in total.
  RunningService service(Config("", R"(, "delayMs": 100, "maxConcurrentRequests": 1)"));
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { service.Login("seller", "pw"); });
  for (auto& t : threads) t.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // The pages are not paced.
  EXPECT_EQ(service.Get("/").status, 200);
}

TEST(Transfer, QuotaCountsPicturesFromEarlierRuns) {
  TempDir dir;
  std::string config = Config(R"(, "quotaPictures": 1)");
  std::filesystem::path data = dir / "data";
  {
    // The first service starts on a free port and is destroyed at the closing brace, before the
    // folder is filled by hand.
    service::PhotoService first(service::ParseServiceConfig(config, dir.path()), data);
    first.Start("127.0.0.1", 0);
  }
  // The account folder is created here in case the first run did not make it.
  std::filesystem::create_directories(data / "seller");
  // The picture written by hand must count toward the limit of one, so the new upload below is
  // refused with 30019.
  WriteFile(data / "seller" / "00000041-old.jpg", JpegBytes("old"));
  WriteFile(data / "seller" / ".tmp-3-00000042-cut.jpg", "half");
  service::PhotoService second(service::ParseServiceConfig(config, dir.path()), data);
  int port = second.Start("127.0.0.1", 0);
  httplib::Client client("127.0.0.1", port);
  auto login = client.Post("/moving2/login", "username=seller&password=pw", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  auto [type, body] = UploadBody("a.jpg", "image/jpeg", JpegBytes("new"));
  auto upload = client.Post(("/moving/new/upload?session=" + LoginOf(login->body).session).c_str(), body, type.c_str());
  ASSERT_TRUE(upload);
  EXPECT_EQ(ErrorOf(upload->body).first, "30019");
  // The half-written ".tmp-" file is gone after the second service has started and handled these
  // requests.
  EXPECT_FALSE(std::filesystem::exists(data / "seller" / ".tmp-3-00000042-cut.jpg"));
}

// The program: prints where it listens, answers, and ends cleanly on SIGTERM.
TEST(Program, ListensOnAFreePortAndStopsOnSignal) {
  TempDir dir;
  WriteFile(dir / "config.json", Config());
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to the pipe. The read end is closed in the child so that only
  // the parent holds it.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string config = (dir / "config.json").string(), data = (dir / "data").string();
  const char* argv[] = {KESTRUM_PHOTO_SERVICE_PROGRAM,
                        "--config",
                        config.c_str(),
                        "--data",
                        data.c_str(),
                        "--port",
                        "0",
                        "--quiet",
                        nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end; otherwise the read loop would never see end-of-file if the
  // child exited without printing a newline.
  close(out[1]);

  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
  int port = std::stoi(line.substr(line.rfind(':') + 1));
  EXPECT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  auto login = client.Post("/moving2/login", "username=seller&password=pw", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  EXPECT_EQ(LoginOf(login->body).session.size(), 32u);

  auto start = std::chrono::steady_clock::now();
  // SIGTERM must end the program with exit status 0 within five seconds.
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Program, RejectsBadCommandLinesAndConfigs) {
  TempDir dir;
  // A config that parses but has an account with an empty user name.
  WriteFile(dir / "bad.json", R"({"accounts": [{"user": ""}]})");
  std::string program = KESTRUM_PHOTO_SERVICE_PROGRAM;
  std::string bad = (dir / "bad.json").string(), data = (dir / "data").string();
  struct Case {
    std::string args;
    int exitCode;
  } cases[] = {
      {"", 2},
      {"--config " + bad, 2},
      {"--config " + bad + " --data " + data + " --port 70000", 2},
      {"--config " + bad + " --data " + data + " --bogus", 2},
      {"--config " + bad + " --data " + data, 1},
      {"--config " + (dir / "none.json").string() + " --data " + data, 1},
  };
  for (const auto& c : cases) {
    // On POSIX, std::system returns a wait status, so WIFEXITED and WEXITSTATUS apply. All output
    // is discarded.
    int status = std::system((program + " " + c.args + " >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args;
  }
}

}  // namespace
}  // namespace kestrum::test
