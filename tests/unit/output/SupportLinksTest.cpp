/*
 * Checks that support addresses are built from a platform::Configuration, that DecodeGif accepts
 * only complete GIF data, and that StatusPictureClient fetches pictures over HTTP. Byte helpers
 * build a small GIF and PNG and HTML look-alikes, which feed both the decode table and a loopback
 * httplib server. StatusService serves from a background thread and records, under a mutex, the
 * requests that reach its recording routes. After the loads, the test checks the method, HTTP
 * version, fixed headers and cookies, and expects cookies to last for one client object only.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "output/StatusPicture.h"
#include "output/SupportLinks.h"

namespace kestrum {
namespace {

// Each int is cast to char, so values above 127 such as 0xF9 come out as that byte.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// A 78 x 22 GIF: two-colour global table, a control extension, one image.
std::string Gif(const char* version = "GIF89a", bool trailer = true) {
  // The version string supplies the first six bytes, so the same picture tests both GIF87a and
  // GIF89a headers.
  std::string gif = version;
  gif += Bytes({78, 0, 22, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  gif += Bytes({0x21, 0xF9, 4, 1, 0, 0, 0, 0});
  gif += Bytes({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
  // 0x3B is the GIF trailer; leaving it off gives a picture cut short, which DecodeGif must
  // refuse.
  if (trailer) gif += Bytes({0x3B});
  return gif;
}

// The PNG signature and the start of an IHDR chunk: it looks like an image, but not a GIF.
const std::string kPng =
    Bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 78});
// The page contains the text GIF89a, so the decoder must look for the signature at the start of
// the data, not anywhere in it.
const std::string kHtml = "<html><body>GIF89a is what you wanted</body></html>";

TEST(SupportLinks, Addresses) {
  platform::Configuration config;
  config.serviceUrl = "http://photo.example";
  config.wangwangStatusHost = "http://ww.example/";
  config.qqStatusHost = "";  // the photo service answers for it
  config.wangwangId = "小店";
  config.qqNumber = "12345";
  // The id is percent-encoded as its UTF-8 bytes, one %XX per byte, and the host's trailing slash
  // is not doubled before online.aw or msg.aw.
  const std::pair<std::string, std::string> cases[] = {
      {WangwangStatusPictureUrl(config),
       "http://ww.example/online.aw?v=2&uid=%E5%B0%8F%E5%BA%97&site=cntaobao&s=1&charset=utf-8"},
      {WangwangChatPageUrl(config),
       "http://ww.example/msg.aw?v=2&uid=%E5%B0%8F%E5%BA%97&site=cntaobao&s=1&charset=utf-8"},
      {QqStatusPictureUrl(config), "http://photo.example/pa?p=1:12345:7"},
      {QqChatLink(config), "tencent://Message/?Uin=12345"},
      {TutorialPageUrl(config), "http://photo.example/tool/zazeverovoz3"},
      {HowToSectionUrl(config), "http://photo.example/tool/zazeverovoz3#001"},
      {RegistrationPageUrl(config), "http://photo.example/register"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

// A status host from the configuration file, as a seller's admin writes it.
TEST(SupportLinks, StatusHostAsAddressOrBareName) {
  const std::pair<const char*, const char*> cases[] = {
      {"status.example", "http://status.example/pa?p=1:1:7"},
      {"status.example:8080/", "http://status.example:8080/pa?p=1:1:7"},
      {"https://status.example", "https://status.example/pa?p=1:1:7"},
      {"http://127.0.0.1:9/", "http://127.0.0.1:9/pa?p=1:1:7"},
      {"", "http://photo.example/pa?p=1:1:7"},
  };
  for (const auto& [host, expected] : cases) {
    const platform::Configuration config = platform::ParseConfiguration(
        "service_url = http://photo.example\nqq_status_host = " + std::string(host) + "\nqq_number = 1\n");
    EXPECT_EQ(QqStatusPictureUrl(config), expected) << host;
  }
  platform::Configuration bare;
  bare.wangwangStatusHost = "ww.example";
  EXPECT_TRUE(WangwangChatPageUrl(bare).starts_with("http://ww.example/msg.aw?")) << WangwangChatPageUrl(bare);
}

TEST(StatusPicture, OnlyGifPicturesDecode) {
  struct Case {
    const char* name;
    std::string data;
    bool ok;
  };
  const Case cases[] = {
      {"GIF89a", Gif(), true},
      {"GIF87a", Gif("GIF87a"), true},
      {"PNG", kPng, false},
      {"HTML", kHtml, false},
      {"cut off before the trailer", Gif("GIF89a", false), false},
      {"header only", Gif().substr(0, 13), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    if (c.ok) {
      const GifPicture p = DecodeGif(c.data);
      EXPECT_EQ(p.width, 78) << c.name;
      EXPECT_EQ(p.height, 22) << c.name;
      // The decoded picture keeps the input bytes whole, not just the size read from them.
      EXPECT_EQ(p.data, c.data) << c.name;
    } else {
      EXPECT_THROW(DecodeGif(c.data), std::runtime_error) << c.name;
    }
  }
}

// A loopback status service that records what reaches it.
class StatusService {
 public:
  // Only the /online.aw and /moved routes record requests; /png and /html answer without
  // recording, so they never show up in Requests().
  StatusService() {
    server_.Get("/online.aw", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content(Gif(), "image/gif");
    });
    // Sets a cookie and then redirects, so a client that follows redirects and keeps cookies sends
    // visit=1 on the follow-up request.
    server_.Get("/moved", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_header("Set-Cookie", "visit=1; Path=/");
      res.set_redirect("/online.aw");
    });
    server_.Get("/png", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPng, "image/png"); });
    server_.Get("/html", [](const httplib::Request&, httplib::Response& res) { res.set_content(kHtml, "text/html"); });
    // Binding before the thread starts fixes the port, so Url() works as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~StatusService() { Stop(); }
  void Stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Returns a copy taken under the lock, because handlers push from server threads while the test
  // reads.
  std::vector<httplib::Request> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Record(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    requests_.push_back(req);
  }
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<httplib::Request> requests_;
};

TEST(StatusPicture, FetchesOverItsOwnClient) {
  StatusService service;
  StatusPictureClient client;

  struct Case {
    const char* path;
    std::string error;  // part of the error text; empty when the picture loads
  };
  const Case cases[] = {
      {"/online.aw", ""},
      {"/moved", ""},  // redirect followed
      {"/png", "Not a GIF image"},
      {"/html", "Not a GIF image"},
      {"/missing", "404 Not Found"},
  };
  for (const auto& c : cases) {
    try {
      const GifPicture p = client.LoadStatusPicture(service.Url(c.path));
      EXPECT_EQ(c.error, "") << c.path;
      EXPECT_EQ(p.width, 78) << c.path;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(c.error, "") << c.path << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.path << ": " << e.what();
    }
  }

  // GET as HTTP/1.0 with the fixed headers; the cookie set by the redirect
  // comes back on the request it led to.
  const auto requests = service.Requests();
  // The three are the first /online.aw load, the /moved request, and the /online.aw request the
  // redirect led to.
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.get_header_value("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(r.get_header_value("Accept"), "text/html, */*");
  }
  // Index 0 was sent before any cookie was set; index 2 is the request that followed the redirect.
  EXPECT_FALSE(requests[0].has_header("Cookie"));
  EXPECT_EQ(requests[2].get_header_value("Cookie"), "visit=1");

  // Cookies live as long as the client, and no longer.
  client.LoadStatusPicture(service.Url("/online.aw"));
  // A new client starts without the cookie, so later[3], sent by the old client, carries visit=1
  // and later[4] does not.
  StatusPictureClient fresh;
  fresh.LoadStatusPicture(service.Url("/online.aw"));
  const auto later = service.Requests();
  ASSERT_EQ(later.size(), 5u);
  EXPECT_EQ(later[3].get_header_value("Cookie"), "visit=1");
  EXPECT_FALSE(later[4].has_header("Cookie"));

  // Nobody listening.
  const std::string url = service.Url("/online.aw");
  // Once the server stops, nothing accepts on the port, so the load must throw runtime_error
  // instead of returning a picture.
  service.Stop();
  EXPECT_THROW(client.LoadStatusPicture(url), std::runtime_error);
}

}  // namespace
}  // namespace kestrum
