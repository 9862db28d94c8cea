// The service's pure pieces: finding pictures in a description, album
// patterns, form decoding, stored names and the configuration reader.

#include <gtest/gtest.h>

#include "service/FormBody.h"
#include "service/PictureAddresses.h"
#include "service/PictureStore.h"
#include "service/ServiceConfig.h"

namespace kestrum::service {
namespace {

using Addresses = std::vector<std::string>;

TEST(PictureAddresses, FindsPicturesInDocumentOrder) {
  struct Case {
    const char* html;
    Addresses expected;
  } cases[] = {
      {R"h(<img src="http://a/1.jpg"><IMG SRC='http://a/2.jpg'><img alt=x src=http://a/3.jpg>)h",
       {"http://a/1.jpg", "http://a/2.jpg", "http://a/3.jpg"}},
      // url() in a style attribute, with and without quotes, entity quotes too
      {R"h(<div style="background:url(http://a/bg.jpg)"><p style="x:URL( 'http://a/q.png' )">)h"
       R"h(<td style="background-image:url(&quot;http://a/e.gif&quot;)">)h",
       {"http://a/bg.jpg", "http://a/q.png", "http://a/e.gif"}},
      // style blocks and file:/// addresses in text and attributes, mixed in order
      {R"h(<style>.x{background:url("http://a/css.jpg")}</style><img src="file:///C:/My Pics/a b.jpg">)h"
       R"h(see file:///D:/x.jpg <td background="file:///E:/with space.png">)h",
       {"http://a/css.jpg", "file:///C:/My Pics/a b.jpg", "file:///D:/x.jpg", "file:///E:/with space.png"}},
      {R"h(<img src="http://a/2.jpg"><div style="background:url(http://a/1.jpg)"></div><img src="http://a/0.jpg">)h",
       {"http://a/2.jpg", "http://a/1.jpg", "http://a/0.jpg"}},
      // listed once, as written (entities stay: clients replace the text as it stands)
      {R"h(<img src="http://a/p.jpg?x=1&amp;y=2"><img src="http://a/p.jpg?x=1&amp;y=2">)h",
       {"http://a/p.jpg?x=1&amp;y=2"}},
      // not movable: relative, data:, ftp:, empty; comments are not content
      {R"h(<img src="a.jpg"><img src="data:image/png;base64,AAAA"><img src="ftp://h/x.jpg"><img src="">)h"
       R"h(<!-- <img src="http://a/hidden.jpg"> -->)h",
       {}},
      {R"h(<img src="http://a/1.jpg" <p>broken <img src="http://a/2.jpg)h", {"http://a/1.jpg", "http://a/2.jpg"}},
      {"纯文字描述，没有图片。", {}},
      // the raw package field: quoted, with the quotes inside doubled
      {R"h("<p><img src=""http://a/1.jpg"" /></p><div style=""background:url(http://a/bg.jpg)""></div>")h",
       {"http://a/1.jpg", "http://a/bg.jpg"}},
      {R"h(<p>中文<img src="http://a/图片.jpg"></p>)h", {"http://a/图片.jpg"}},
  };
  // Streaming the input after the check names the failing case in the message.
  for (const auto& c : cases) EXPECT_EQ(FindPictureAddresses(c.html), c.expected) << c.html;
}

// The cases show that * spans slashes, ? stands for exactly one character, and the whole address
// must match, so a trailing query defeats "*.png".
TEST(PictureAddresses, GlobMatchesWholeAddress) {
  struct Case {
    const char* pattern;
    std::string text;
    bool match;
  } cases[] = {
      {"http://a/shop/*", "http://a/shop/x/y.jpg", true},
      {"http://a/shop/*", "http://a/shop2/y.jpg", false},
      {"*.png", "http://a/b.png", true},
      {"*.png", "http://a/b.png?x", false},
      {"http://?/*", "http://a/b", true},
      {"http://a/b", "http://a/b", true},
      {"http://a/b", "http://a/bc", false},
      {"file:///C:/*/*.jpg", "file:///C:/pics/x.jpg", true},
      {"*a*a*a*a*a*b", std::string(200, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(GlobMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

// Parse decodes only one layer and leaves '+' alone. "%253C" becomes "%3C", and only a later
// PercentDecode with true turns it into '<' and '+' into a space.
TEST(FormBody, UndoesTheOuterLayerOnly) {
  auto form =
      FormBody::Parse("content=%253Cimg+src%253Da.jpg%253E&image=http://h/a?x=1%2526y=2&pw=%2A%2525&empty=&flag");
  ASSERT_TRUE(form);
  EXPECT_EQ(*form->Find("content"), "%3Cimg+src%3Da.jpg%3E");
  EXPECT_EQ(*PercentDecode(*form->Find("content"), true), "<img src=a.jpg>");
  // The encoded '&' survives as "%26", so it does not split the pair, and ':' and '/' pass through
  // unchanged.
  EXPECT_EQ(*form->Find("image"), "http://h/a?x=1%26y=2");
  // "%2A%2525" decodes once to "*%25" and then to "*%".
  EXPECT_EQ(*PercentDecode(*form->Find("pw"), true), "*%");
  // A key with an empty value and a bare key with no '=' both give "", while an absent key gives
  // nullptr, so presence can be told apart from absence.
  EXPECT_EQ(*form->Find("empty"), "");
  EXPECT_EQ(*form->Find("flag"), "");
  EXPECT_EQ(form->Find("missing"), nullptr);

  // A truncated escape, a non-hex digit, a lone '%' before another escape, and a bad escape in a
  // key each make the whole body fail.
  for (const char* bad : {"a=%", "a=%2", "a=%G1", "a=1&b=%%41", "%zz=1"}) EXPECT_FALSE(FormBody::Parse(bad)) << bad;
}

// The stem is taken from the last path segment with its extension removed, and backslashes count
// as separators. Slashes in a URL query do not count, spaces become '_', and the stem falls back
// to "picture" when nothing usable is left (an empty segment, non-ASCII bytes, only dots).
TEST(PictureStore, NamesCannotLeaveTheAccountFolder) {
  struct Case {
    const char* origin;
    const char* stem;
  } cases[] = {
      {"C:/My Pics/photo 1.jpg", "photo_1"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\windows\\evil.jpg", "evil"},
      {"http://h/a/b.jpg?next=/../../x.png", "b"},
      {"http://h/", "picture"},
      {"C:/pics/\xD6\xD0\xCE\xC4.jpg", "picture"},  // GBK name
      {"....", "picture"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeStem(c.origin), c.stem) << c.origin;

  // Accepted names are single plain segments. Rejected are empty names, names that start with a
  // dot (including ".tmp-" names), any separator, and "..".
  for (const char* name : {"00000001-a.jpg", "x.png"}) EXPECT_TRUE(IsStoredName(name)) << name;
  for (const char* name : {"", "..", "../a.jpg", ".hidden", "a/b.jpg", "a\\b.jpg", "a..jpg", ".tmp-1-a.jpg"})
    EXPECT_FALSE(IsStoredName(name)) << name;

  // Plain ASCII account names are kept as folder names. Others become a 17-character name starting
  // with 'x', and a name holding "../" is always changed.
  EXPECT_EQ(FolderForAccount("seller_1"), "seller_1");
  std::string chinese = FolderForAccount("卖家");
  EXPECT_EQ(chinese.size(), 17u);
  EXPECT_EQ(chinese[0], 'x');
  EXPECT_NE(FolderForAccount("../x"), "../x");
}

// The type comes from the leading bytes, the well-known JPEG, PNG, GIF and RIFF/WEBP signatures,
// not from any name. The std::string length constructors keep the embedded NUL bytes.
TEST(PictureStore, RecognisesPictureTypes) {
  EXPECT_EQ(PictureExtension("\xFF\xD8\xFF\xE0rest"), "jpg");
  EXPECT_EQ(PictureExtension(std::string("\x89PNG\r\n\x1A\n\0\0", 10)), "png");
  EXPECT_EQ(PictureExtension("GIF89a...."), "gif");
  EXPECT_EQ(PictureExtension(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), "webp");
  EXPECT_EQ(PictureExtension("<html>not a picture</html>"), "");
  EXPECT_EQ(PictureExtension(""), "");
}

// A relative static folder is joined to the base passed as the second argument, and the trailing
// '/' of publicUrl is dropped. A two-element delayMs gives the minimum and maximum.
TEST(ServiceConfig, ReadsAccountsAndRejectsMistakes) {
  ServiceConfig config = ParseServiceConfig(R"({
    "accounts": [{"user": "卖家", "password": "", "quotaPictures": 3, "sessionSeconds": 60,
                  "albums": [{"id": "a-1", "name": "相册", "pictures": ["http://a/*"]}]}],
    "publicUrl": "http://photos.test/", "maxPictureBytes": 1000, "delayMs": [10, 30], "maxConcurrentRequests": 4,
    "staticFolders": [{"urlPath": "/pictures", "folder": "pics"}]})",
                                            "/base");
  const AccountConfig* account = config.FindAccount("卖家");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->quotaPictures, 3u);
  EXPECT_EQ(account->albums.at(0).pictures.at(0), "http://a/*");
  EXPECT_EQ(config.publicUrl, "http://photos.test");
  EXPECT_EQ(config.staticFolders.at(0).folder, "/base/pics");
  EXPECT_EQ(config.delayMinMs, 10u);
  EXPECT_EQ(config.delayMaxMs, 30u);
  EXPECT_EQ(config.maxConcurrentRequests, 4u);
  // A single number in delayMs sets both bounds to the same value.
  const ServiceConfig fixed = ParseServiceConfig(R"({"accounts": [], "delayMs": 50})", "/");
  EXPECT_EQ(fixed.delayMinMs, 50u);
  EXPECT_EQ(fixed.delayMaxMs, 50u);

  // Each bad input must throw a runtime_error whose message contains the named word. The cases
  // cover unknown keys such as the misspelt "pasword", duplicate users, ids with ';', and values
  // out of range: above 60000 ms, a reversed or one-element range, a string, or more than 256
  // concurrent requests.
  struct Case {
    const char* json;
    const char* mentions;
  } bad[] = {
      {"[]", "object"},
      {"{", "JSON"},
      {R"h({"accounts": [{"password": "x"}]})h", "user"},
      {R"h({"accounts": [{"user": "a"}, {"user": "a"}]})h", "twice"},
      {R"h({"accounts": [{"user": "a", "albums": [{"id": "x;y", "name": "n"}]}]})h", "id"},
      {R"h({"accounts": [{"user": "a", "quotaBytes": -1}]})h", "quotaBytes"},
      {R"h({"accounts": [{"user": "a", "pasword": "typo"}]})h", "pasword"},
      {R"h({"accounts": [], "maxPictureBytes": 0})h", "maxPictureBytes"},
      {R"h({"accounts": [], "delayMs": -5})h", "delayMs"},
      {R"h({"accounts": [], "delayMs": 60001})h", "delayMs"},
      {R"h({"accounts": [], "delayMs": [30, 10]})h", "delayMs"},
      {R"h({"accounts": [], "delayMs": [10]})h", "delayMs"},
      {R"h({"accounts": [], "delayMs": "50"})h", "delayMs"},
      {R"h({"accounts": [], "maxConcurrentRequests": 257})h", "maxConcurrentRequests"},
  };
  for (const auto& c : bad) {
    try {
      ParseServiceConfig(c.json, "/");
      // This line is reached only when parsing did not throw, and ADD_FAILURE lets the loop go on
      // to the remaining cases.
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kestrum::service
