#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/TextCodec.h"

using namespace kestrum::text;

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

struct DecodeCase {
  const char* name;
  std::string utf16le;
  std::string gbk;
};

TEST(TextCodec, Utf16LeToGbk) {
  const DecodeCase cases[] = {
      {"ascii", Bytes({'a', 0, 'b', 0}), "ab"},
      {"chinese", Bytes({0x9D, 0x5B, 0x1D, 0x8D}), Bytes({0xB1, 0xA6, 0xB1, 0xB4})},  // 宝贝
      {"not in the code page", Bytes({0x01, 0x0E, 'x', 0}), "?x"},                    // Thai ko kai
      {"surrogate pair is one character", Bytes({0x3D, 0xD8, 0x00, 0xDE, 'y', 0}), "?y"},
      {"lone surrogate", Bytes({0x00, 0xDC, 'z', 0}), "?z"},
      {"odd last byte ignored", Bytes({'a', 0, 'b'}), "a"},
      {"euro sign", Bytes({0xAC, 0x20}), Bytes({0x80})},
  };
  for (const auto& c : cases) EXPECT_EQ(GbkFromUtf16Le(c.utf16le), c.gbk) << c.name;
}

TEST(TextCodec, GbkToUtf16LeAndUtf8) {
  struct Case {
    const char* name;
    std::string gbk, utf16le, utf8;
  };
  const Case cases[] = {
      {"chinese", Bytes({0xB1, 0xA6, 0xB1, 0xB4}), Bytes({0x9D, 0x5B, 0x1D, 0x8D}), "宝贝"},
      {"invalid lead byte goes on", Bytes({0xFF, 'a'}), Bytes({'?', 0, 'a', 0}), "?a"},
      {"lead byte cut off at the end", Bytes({'a', 0xB1}), Bytes({'a', 0, '?', 0}), "a?"},
      {"empty", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16LeFromGbk(c.gbk), c.utf16le) << c.name;
    EXPECT_EQ(Utf8FromGbk(c.gbk), c.utf8) << c.name;
  }
}

TEST(TextCodec, Utf8ToGbk) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string lenient;
    std::optional<std::string> strict;
  };
  const Case cases[] = {
      {"chinese", "宝贝", Bytes({0xB1, 0xA6, 0xB1, 0xB4}), Bytes({0xB1, 0xA6, 0xB1, 0xB4})},
      {"unmappable is one ?", "a😀b", "a?b", "a?b"},
      {"invalid byte", Bytes({'a', 0xC3, 'b'}), "a?b", std::nullopt},
      {"overlong form", Bytes({0xC0, 0xAF}), "??", std::nullopt},
      {"truncated at the end", Bytes({'a', 0xE5, 0xAE}), "a?", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GbkFromUtf8(c.utf8), c.lenient) << c.name;
    EXPECT_EQ(GbkFromUtf8Strict(c.utf8), c.strict) << c.name;
  }
}

// Large texts are converted in two halves at once; the cut must never fall
// inside a character.
TEST(TextCodec, LargeTextsSplitBetweenCharacters) {
  const size_t n = (size_t{5} << 20) / 4 + 1;  // odd: the halfway point falls inside a pair
  std::string pairs;
  for (size_t i = 0; i < n; ++i) pairs += Bytes({0x3D, 0xD8, 0x00, 0xDE});
  EXPECT_EQ(GbkFromUtf16Le(pairs), std::string(n, '?'));

  std::string gbk;
  for (size_t i = 0; i < (size_t{5} << 20) / 2 + 1; ++i) gbk += "\xB1\xA6";  // no byte below 0x40 to cut behind
  EXPECT_EQ(GbkFromUtf16Le(Utf16LeFromGbk(gbk)), gbk);
  EXPECT_EQ(GbkFromUtf8(Utf8FromGbk(gbk)), gbk);
}

TEST(TextCodec, LargeTextRoundTrips) {
  std::string gbk;
  for (int i = 0; i < 200000; ++i) gbk += (i % 3 ? "\xB1\xA6" : "<img src=x>");
  EXPECT_EQ(GbkFromUtf16Le(Utf16LeFromGbk(gbk)), gbk);
  EXPECT_EQ(GbkFromUtf8(Utf8FromGbk(gbk)), gbk);
}

}  // namespace

// A byte string becomes view text only on purpose, and view text is read
// back only as bytes or through the codec.
static_assert(!std::is_convertible_v<std::string, GbkText>);
static_assert(!std::is_convertible_v<const char*, GbkText>);
static_assert(!std::is_convertible_v<GbkText, std::string_view>);
static_assert(!std::is_convertible_v<GbkText, std::string>);
