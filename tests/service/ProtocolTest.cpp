// Login, analysis and the error answers of the stand-in, over real sockets,
// with requests encoded the way the wizard's client encodes them.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ServiceTestSupport.h"

namespace kestrum::test {
namespace {

// Talks to a RunningService directly through the support helpers, building bodies with FormEncode
// and FormBodyOf and reading replies with ErrorOf, ImagesOf and LoginOf instead of the client
// classes. The config's accounts cover the tested cases: albums with wildcard address patterns, a
// non-ASCII user with an empty password, a suspended user and a user whose session lasts one
// second. Failures are expected as status 200 replies holding an error document; only an unknown
// path gets 404.
constexpr const char* kConfig = R"({
  "accounts": [
    {"user": "seller", "password": "p*ss%word 1",
     "albums": [{"id": "1001", "name": "春季新款", "pictures": ["http://img.test/spring/*"]},
                {"id": "1002", "name": "男装", "pictures": ["http://img.test/men/*", "http://other.test/*"]},
                {"id": "1003", "name": "本地", "pictures": ["file:///*"]}]},
    {"user": "卖家 二号", "password": ""},
    {"user": "frozen", "password": "x", "suspended": true},
    {"user": "brief", "password": "x", "sessionSeconds": 1}
  ]})";

class ProtocolTest : public ::testing::Test {
 protected:
  // Built per test, so sessions and stored pictures never carry over from one test to the next.
  RunningService service{kConfig};
};

TEST_F(ProtocolTest, LoginAnswersSessionAlbumsAndReplacementAddress) {
  // The password holds *, % and a space, which FormEncode keeps, escapes and turns into +
  // respectively before the second layer runs.
  Reply r = service.Post("/moving2/login",
                         FormBodyOf({{"username", FormEncode("seller")}, {"password", FormEncode("p*ss%word 1")}}));
  ASSERT_EQ(r.status, 200);
  // Positional readers count every node, so the document holds no whitespace between elements.
  EXPECT_TRUE(r.body.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><login>")) << r.body;
  EXPECT_EQ(r.body.find('\n'), std::string::npos);
  EXPECT_EQ(ErrorOf(r.body).first, "");
  LoginParts login = LoginOf(r.body);
  EXPECT_EQ(login.session.size(), 32u);
  using Albums = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(login.albums, (Albums{{"春季新款", "1001"}, {"男装", "1002"}, {"本地", "1003"}}));
  EXPECT_EQ(login.replaceImageUrl, service.url() + "/images/removed.gif");
  // The replacement address is served by the same service and answers with GIF data.
  EXPECT_EQ(service.Get("/images/removed.gif").body.substr(0, 6), "GIF89a");

  // A Chinese name with a space, and an empty password whose field the client leaves out.
  Reply second = service.Post("/moving2/login", FormBodyOf({{"username", FormEncode("卖家 二号")}}));
  EXPECT_EQ(ErrorOf(second.body).first, "") << second.body;
  EXPECT_TRUE(LoginOf(second.body).albums.empty());
  // Every login gets a new session, even across accounts.
  EXPECT_NE(LoginOf(second.body).session, login.session);
}

TEST_F(ProtocolTest, LoginFailuresAreErrorDocuments) {
  // 10001 for a wrong or missing password or an unknown user, 10002 for a missing username or an
  // empty body, 10003 for broken percent escapes, 50120 for a suspended account.
  struct Case {
    std::string body;
    const char* code;
  } cases[] = {
      {FormBodyOf({{"username", "seller"}, {"password", "wrong"}}), "10001"},
      {FormBodyOf({{"username", "seller"}}), "10001"},
      {FormBodyOf({{"username", "nobody"}, {"password", "x"}}), "10001"},
      {FormBodyOf({{"password", "x"}}), "10002"},
      {"", "10002"},
      {"username=%2", "10003"},
      {"username=sel%25zzler", "10003"},  // the inner layer is broken
      {FormBodyOf({{"username", "frozen"}, {"password", "x"}}), "50120"},
  };
  for (const auto& c : cases) {
    Reply r = service.Post("/moving2/login", c.body);
    EXPECT_EQ(r.status, 200) << c.body;
    auto [code, message] = ErrorOf(r.body);
    EXPECT_EQ(code, c.code) << c.body << " -> " << r.body;
    // Each error document also carries a non-empty message.
    EXPECT_FALSE(message.empty());
  }
}

TEST_F(ProtocolTest, AnalysisListsPicturesInOrderAndFiltersByAlbum) {
  std::string session = service.Login("seller", "p*ss%word 1");
  // The spring picture appears twice but is listed once; the &amp; in the other.test address comes
  // back unchanged.
  const std::string html =
      R"h(<p>春季<img src="http://img.test/spring/1.jpg"></p><div style="background:url(http://img.test/men/bg.gif)">)h"
      R"h(<img src="file:///C:/My Pics/新 图.jpg"></div><img src="http://other.test/x.png?a=1&amp;b=2">)h"
      R"h(<img src="http://img.test/spring/1.jpg">)h";
  // Album 1002 has two patterns, so it matches both men/ and other.test; "1003;1001" still yields
  // document order, not the order of the sites.
  struct Case {
    const char* sites;
    std::vector<std::string> expected;
  } cases[] = {
      {"allsite",
       {"http://img.test/spring/1.jpg", "http://img.test/men/bg.gif", "file:///C:/My Pics/新 图.jpg",
        "http://other.test/x.png?a=1&amp;b=2"}},
      {"1001", {"http://img.test/spring/1.jpg"}},
      {"1002", {"http://img.test/men/bg.gif", "http://other.test/x.png?a=1&amp;b=2"}},
      {"1003;1001", {"http://img.test/spring/1.jpg", "file:///C:/My Pics/新 图.jpg"}},
  };
  for (const auto& c : cases) {
    Reply r = service.Analysis(session, c.sites, html);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(ImagesOf(r.body), c.expected) << c.sites << " -> " << r.body;
  }

  // Pictures already on this service are not moved again; an empty description has nothing to move.
  std::string moved = "<img src=\"" + service.url() + "/photos/seller/00000001-a.jpg\">";
  EXPECT_TRUE(ImagesOf(service.Analysis(session, "allsite", moved).body).empty());
  // The content field is absent here, since FormBodyOf drops nothing but it is not passed; the
  // reply has no error and no images.
  Reply empty =
      service.Post("/moving/new/analysis", FormBodyOf({{"sitetype", "2"}, {"sites", "allsite"}, {"session", session}}));
  EXPECT_EQ(ErrorOf(empty.body).first, "");
  EXPECT_TRUE(ImagesOf(empty.body).empty());
}

TEST_F(ProtocolTest, AnalysisErrors) {
  std::string session = service.Login("seller", "p*ss%word 1");
  std::string content = FormEncode("<img src=\"http://img.test/spring/1.jpg\">");
  // Unknown album 9999 gives 10005, sitetype 1 without sites gives 10002, a missing or unknown
  // session gives 30010, and bytes that fail either decoding give 10003. "%FF%FE" is not form
  // encoded, so after both layers decode it yields two non-UTF-8 bytes.
  struct Case {
    std::string body;
    const char* code;
  } cases[] = {
      {FormBodyOf({{"sitetype", "1"}, {"sites", "9999"}, {"session", session}, {"content", content}}), "10005"},
      {FormBodyOf({{"sitetype", "1"}, {"session", session}, {"content", content}}), "10002"},
      {FormBodyOf({{"sitetype", "2"}, {"sites", "allsite"}, {"session", "nosuchsession"}, {"content", content}}),
       "30010"},
      {FormBodyOf({{"sitetype", "2"}, {"sites", "allsite"}, {"content", content}}), "30010"},
      {FormBodyOf({{"sitetype", "2"}, {"sites", "allsite"}, {"session", session}, {"content", "%FF%FE"}}), "10003"},
      {"sitetype=2&sites=allsite&session=" + session + "&content=%3", "10003"},
  };
  for (const auto& c : cases) {
    Reply r = service.Post("/moving/new/analysis", c.body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(ErrorOf(r.body).first, c.code) << c.body << " -> " << r.body;
    EXPECT_TRUE(ImagesOf(r.body).empty());
  }
}

TEST_F(ProtocolTest, SessionsExpireWithStopCode) {
  std::string session = service.Login("brief", "x");
  std::string body = FormBodyOf({{"sitetype", "2"}, {"sites", "allsite"}, {"session", session}});
  EXPECT_EQ(ErrorOf(service.Post("/moving/new/analysis", body).body).first, "");
  // 1.1 seconds passes the one-second sessionSeconds of "brief".
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto [code, message] = ErrorOf(service.Post("/moving/new/analysis", body).body);
  EXPECT_EQ(code, "30010");
  EXPECT_EQ(message, "会话已过期，请重新登录。");
}

TEST_F(ProtocolTest, OversizedAndGarbageRequestsGetAnswersAndTheServiceGoesOn) {
  // Larger than any picture the service takes (10 MiB by default) plus framing.
  Reply huge = service.Post("/moving2/login", "username=" + std::string(12 * 1024 * 1024, 'a'));
  EXPECT_EQ(huge.status, 200);
  EXPECT_EQ(ErrorOf(huge.body).first, "10004") << huge.body.substr(0, 200);

  // An empty multipart boundary makes the body unreadable, which gives 10003.
  Reply broken = service.Post("/moving/new/upload?session=x", "garbage", "multipart/form-data; boundary=");
  EXPECT_EQ(broken.status, 200);
  EXPECT_EQ(ErrorOf(broken.body).first, "10003") << broken.body;

  // A NUL and a 0xFF byte, long runs of & and lone % signs each must produce some error document.
  for (std::string body : {std::string("\0\xFF&&==&=%", 9), std::string(100000, '&'), std::string(5000, '%')}) {
    Reply r = service.Post("/moving/new/download", body);
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(ErrorOf(r.body).first, "");
  }
  EXPECT_EQ(service.Get("/no/such/page").status, 404);
  // A login after all the bad requests shows the service still answers.
  service.Login("seller", "p*ss%word 1");
}

// The wizard's client speaks HTTP/1.0 with a fixed header set; that must be understood as is.
TEST_F(ProtocolTest, AnswersAnHttp10ClientWithTheWizardsHeaders) {
  CURL* curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  std::string body = FormBodyOf({{"username", FormEncode("seller")}, {"password", FormEncode("p*ss%word 1")}});
  std::string received;
  curl_slist* headers = nullptr;
  // An "Expect:" with no value stops curl from adding its own Expect header, so only the client's
  // set is sent.
  for (const char* h :
       {"User-Agent: Mozilla/3.0 (compatible; Indy Library)", "Accept: text/html, */*", "Accept-Encoding: identity",
        "Connection: keep-alive", "Content-Type: application/x-www-form-urlencoded", "Expect:"})
    headers = curl_slist_append(headers, h);
  std::string url = service.url() + "/moving2/login";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  // The unary + turns the captureless lambda into the plain function pointer curl's C interface
  // takes; curl passes 1 as size, so n is the byte count.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, n);
        return n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // Freed only after the transfer, since curl reads the header list during perform, and before the
  // ASSERT so a failure leaks nothing.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  ASSERT_EQ(rc, CURLE_OK);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(LoginOf(received).albums.size(), 3u);
}

TEST_F(ProtocolTest, ServesThePagesTheWizardLinksTo) {
  // Pages and status images the client links to: tutorial, registration, message page and two
  // status addresses.
  Reply tutorial = service.Get("/tool/zazeverovoz3");
  EXPECT_EQ(tutorial.status, 200);
  EXPECT_NE(tutorial.body.find("id=\"001\""), std::string::npos);  // the how-to section
  EXPECT_EQ(service.Get("/register").status, 200);
  EXPECT_EQ(service.Get("/msg.aw?v=2&uid=x&site=cntaobao&s=1&charset=utf-8").status, 200);
  // The status addresses answer GIF data.
  for (const char* status : {"/online.aw?v=2&uid=x&site=cntaobao&s=1&charset=utf-8", "/pa?p=1:12345:7"})
    EXPECT_EQ(service.Get(status).body.substr(0, 6), "GIF89a") << status;
}

}  // namespace
}  // namespace kestrum::test
