// The wizard's own photo-service client against the stand-in: every request
// kind, encoded and read by the client code, over loopback sockets.

#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "moving/HttpClient.h"
#include "moving/ServiceReplies.h"
#include "moving/ServiceRequests.h"
#include "package/RunTables.h"

namespace kestrum::test {
namespace {

// Drives the client's own request builders and reply readers (HttpClient, the Request functions,
// the Parse and Read functions) against a RunningService on loopback, with a PictureSite serving
// the pictures to be moved. Each test logs in through the fixture's Login, which fills the shared
// RunTables, then sends analysis, download and upload requests and checks both the decoded reply
// and the bytes the service then serves. The config has one account whose name and password need
// form encoding, with albums matched by address patterns, and a second account whose quota is one
// picture.
constexpr const char* kConfig = R"({"accounts": [
  {"user": "卖家 一号", "password": "p*ss%w&rd +1",
   "albums": [{"id": "1001", "name": "春季新款", "pictures": ["http://127.0.0.1:*/site/spring/*"]},
              {"id": "1003", "name": "本地图片", "pictures": ["file:///*"]}]},
  {"user": "small", "password": "x", "quotaPictures": 1}]})";

class ClientInterop : public ::testing::Test {
 protected:
  // ParseLoginReply writes the session, album list and replacement address into tables, so tests
  // read them from there afterwards. The checks are EXPECTs, so a failed login still returns
  // tables' current sessionId.
  std::string Login(std::string_view user, std::string_view password) {
    HttpClient client;
    ServiceReply reply = RequestLogin(client, service.url(), G(user), G(password));
    EXPECT_TRUE(reply.delivered) << reply.failure;
    EXPECT_EQ(ParseErrorReply(reply.text).code, "") << reply.text;
    EXPECT_TRUE(ParseLoginReply(reply.text, tables).ok);
    return tables.sessionId;
  }

  RunningService service{kConfig};
  PictureSite site;
  RunTables tables;
};

TEST_F(ClientInterop, LoginAnalysisDownloadAndUpload) {
  std::string session = Login("卖家 一号", "p*ss%w&rd +1");
  EXPECT_EQ(session.size(), 32u);
  ASSERT_EQ(tables.websiteList.size(), 2u);
  EXPECT_EQ(tables.websiteList[0].siteName, G("春季新款"));
  EXPECT_EQ(tables.websiteList[1].siteId, "1003");
  EXPECT_EQ(tables.replaceImageUrl, service.url() + "/images/removed.gif");

  TempDir local;
  std::string picture = JpegBytes("local picture");
  WriteFile(local / "我的 图片.jpg", picture);
  std::string localAddress = "file://" + G((local / "我的 图片.jpg").string());
  // The &amp; is an HTML entity inside the address; the download check below expects the site to
  // receive it decoded to a plain &.
  std::string spring = site.Url("/site/spring/a.jpg?w=1&amp;h=2");
  std::string other = site.Url("/site/other/b.jpg");
  site.Put("spring/a.jpg", JpegBytes("spring"));
  // Pictures appear as an img tag, a CSS background url and a file address, so analysis must find
  // all three forms.
  std::string description = G("<p>春季</p><img src=\"") + spring + "\"><div style=\"background:url(" + other +
                            ")\"><img src=\"" + localAddress + "\"></div>";

  HttpClient client;
  // "allsite" returns every picture in document order; "1001;1003" keeps only the addresses
  // matching those albums' patterns, so the /site/other/ background is dropped.
  struct Case {
    const char* sites;
    std::vector<std::string> expected;
  } cases[] = {
      {"allsite", {spring, other, localAddress}},
      {"1001;1003", {spring, localAddress}},
  };
  for (const auto& c : cases) {
    ServiceReply reply = RequestAnalysis(client, service.url(), c.sites, session, description);
    ASSERT_TRUE(reply.delivered) << reply.failure;
    EXPECT_EQ(ReadAnalysisList(reply.text).addresses, c.expected) << c.sites;
  }

  ServiceReply download = RequestDownload(client, service.url(), session, spring);
  ASSERT_TRUE(download.delivered) << download.failure;
  EXPECT_EQ(ParseErrorReply(download.text).code, "") << download.text;
  EXPECT_EQ(site.LastTarget(), "/site/spring/a.jpg?w=1&h=2");
  auto moved = ReadNewAddress(download.text).address;
  ASSERT_TRUE(moved);
  // The new address is absolute on the service; cutting off the service URL leaves the path whose
  // body must equal what the site served.
  EXPECT_EQ(service.Get(moved->substr(service.url().size())).body, JpegBytes("spring"));

  ServiceReply upload = RequestUpload(client, service.url(), session, localAddress.substr(8));
  ASSERT_TRUE(upload.delivered) << upload.failure;
  EXPECT_EQ(ParseErrorReply(upload.text).code, "") << upload.text;
  auto uploaded = ReadNewAddress(upload.text).address;
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(service.Get(uploaded->substr(service.url().size())).body, picture);
}

// Wrong password gives 10001, an unknown session gives a stop code, and the one-picture quota
// gives 30019.
TEST_F(ClientInterop, ErrorsAndStopCodesReachTheClient) {
  HttpClient client;
  ServiceReply bad = RequestLogin(client, service.url(), "small", "wrong");
  EXPECT_EQ(ParseErrorReply(bad.text).code, "10001");
  EXPECT_EQ(ParseErrorReply(bad.text).message, G("用户名或密码错误。"));

  ServiceReply unknown = RequestDownload(client, service.url(), "no-such-session", site.Url("/site/a.jpg"));
  EXPECT_TRUE(IsStopCode(ParseErrorReply(unknown.text).code));

  std::string session = Login("small", "x");
  site.Put("a.jpg", JpegBytes("a"));
  // The first download fills the one-picture quota of "small", so the same request again is
  // refused with 30019.
  EXPECT_EQ(ParseErrorReply(RequestDownload(client, service.url(), session, site.Url("/site/a.jpg")).text).code, "");
  ErrorObject full = ParseErrorReply(RequestDownload(client, service.url(), session, site.Url("/site/a.jpg")).text);
  EXPECT_EQ(full.code, "30019");
  EXPECT_TRUE(IsStopCode(full.code));
  EXPECT_EQ(full.message, G("图片空间已满，请清理后再试。"));
}

}  // namespace
}  // namespace kestrum::test
