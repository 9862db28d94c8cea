// The field encodings on their own, for the byte ranges the wire tests do not
// reach, and the upload's boundary from a fixed time.

#include <gtest/gtest.h>

#include <ctime>

#include <vector>

#include "TestSupport.h"
#include "moving/FormEncoding.h"
#include "moving/MultipartBody.h"

namespace kestrum {
namespace {

using test::G;

TEST(FormEncoding, EachLayerEscapesItsOwnSet) {
  struct Case {
    std::string in, form, percent, param;
  };
  const std::vector<Case> cases = {
      {"AZaz09", "AZaz09", "AZaz09", "AZaz09"},
      {"!$'()*-._@", "!$'()*-._@", "!$'()%2A-._@", "!$'()%2A-._@"},
      {" ", "+", "%20", "%20"},
      {"#%&+<>?", "%23%25%26%2B%3C%3E%3F", "%23%25%26%2B%3C%3E%3F", "%23%25&+%3C%3E?"},
      {"=/:;,~\"[]{}|\\^`", "%3D%2F%3A%3B%2C%7E%22%5B%5D%7B%7D%7C%5C%5E%60", "=/:;,~\"[]{}|\\^`",
       "=/:;,~\"%5B%5D{}|\\^`"},
      {std::string("\x00\x01\x1F\x7F", 4), "%00%01%1F%7F", "%00%01%1F\x7F", "%00%01%1F\x7F"},
      {"\x80\x81\xFF", "%80%81%FF", "%80%81%FF", "\x80%81%FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(FormEncode(c.in), c.form);
    EXPECT_EQ(PercentEncode(c.in), c.percent);
    EXPECT_EQ(ParamEncode(c.in), c.param);
  }
}

TEST(FormEncoding, BodyLeavesEmptyFieldsOut) {
  EXPECT_EQ(FormBody({{"a", ""}, {"b", "1"}, {"c", ""}, {"d", "2 3"}}), "b=1&d=2%203");
  EXPECT_EQ(FormBody({{"a", ""}}), "");
  EXPECT_EQ(FormBody({}), "");
}

// The one-pass encoding of a description is the two layers, byte for byte,
// also across the pieces it converts at a time.
TEST(FormEncoding, EncodedTextIsBothLayersInOnePass) {
  std::string large;
  for (int i = 0; i < 40000; ++i) large += G("<img src=\"a b*c%.jpg\">宝贝");
  const std::vector<std::string> texts = {"",  "plain", "a*b c%d", G("<p>宝贝®描述</p>"), "!$'()-._@~#&=+",
                                          large};
  for (const auto& text : texts) {
    std::string body = "x=1&";
    AppendEncodedText(body, "content", text);
    EXPECT_TRUE(body == "x=1&content=" + ParamEncode(FormEncode(kestrum::text::Utf8FromGbk(text))))
        << text.substr(0, 40);
  }
}

TEST(MultipartBody, BoundaryIsTheLocalTimeIn23Characters) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 1;  // February
  local.tm_mday = 3;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 6;
  local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(7);
  const std::string boundary = MultipartBoundary(when);
  EXPECT_EQ(boundary, "--------020326140506007");
  EXPECT_EQ(boundary.size(), 23u);
}

}  // namespace
}  // namespace kestrum
