/*
 * Tests conversions between GBK bytes and UTF-16LE or UTF-8. Fixed cases cover each direction and
 * the way invalid or cut-off input turns into '?', while the strict UTF-8 variant returns nullopt
 * for the same input. GbkCutPoint chooses where a GBK text may be split, and large inputs check
 * that conversion in halves never splits a character. One test round-trips every Unicode scalar
 * value. Static asserts at the end keep GbkText from converting implicitly to or from std::string,
 * std::string_view or const char* (const char* only converts in).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/TextCodec.h"

using namespace kestrum::text;

namespace {

// Builds a byte string from ints so bytes above 0x7F can be listed without escapes; each int is
// narrowed to char.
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
  // A lone surrogate becomes '?', and a trailing odd byte is dropped, so three bytes give the one
  // unit 'a'.
  const DecodeCase cases[] = {
      {"ascii", Bytes({'a', 0, 'b', 0}), "ab"},
      {"chinese", Bytes({0x9D, 0x5B, 0x1D, 0x8D}), Bytes({0xB1, 0xA6, 0xB1, 0xB4})},  // 宝贝
      {"not in the code page: its GB18030 code", Bytes({0x01, 0x0E, 'x', 0}), Bytes({0x81, 0x32, 0xCE, 0x39, 'x'})},
      {"surrogate pair is one character", Bytes({0x3D, 0xD8, 0x00, 0xDE, 'y', 0}), Bytes({0x94, 0x39, 0xFC, 0x36, 'y'})},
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
  // A lead byte without a valid trail becomes '?', and the byte after it is read as its own
  // character rather than swallowed; the same holds for UTF-16LE and UTF-8 output.
  const Case cases[] = {
      {"chinese", Bytes({0xB1, 0xA6, 0xB1, 0xB4}), Bytes({0x9D, 0x5B, 0x1D, 0x8D}), "宝贝"},
      {"0xFF is the code page's private character", Bytes({0xFF, 'a'}), Bytes({0xF5, 0xF8, 'a', 0}), "\uF8F5a"},
      {"lead byte before a bad trail", Bytes({0x81, 0x7F}), Bytes({'?', 0, 0x7F, 0}), "?\x7F"},
      {"lead byte before a digit", Bytes({0xB1, '5', 'x'}), Bytes({'?', 0, '5', 0, 'x', 0}), "?5x"},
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
  // The lenient form puts one '?' per bad byte (the overlong pair gives two), while strict returns
  // nullopt for any invalid input.
  const Case cases[] = {
      {"chinese", "宝贝", Bytes({0xB1, 0xA6, 0xB1, 0xB4}), Bytes({0xB1, 0xA6, 0xB1, 0xB4})},
      {"beyond the code page kept", "a😀b", "a\x94\x39\xFC\x36" "b", "a\x94\x39\xFC\x36" "b"},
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
  // n is 1,310,721 pairs of four bytes; the halfway byte falls n/2 pairs in, which for odd n lies
  // between a pair's two units.
  const size_t n = (size_t{5} << 20) / 4 + 1;  // odd: the halfway point falls inside a pair
  std::string pairs;
  for (size_t i = 0; i < n; ++i) pairs += Bytes({0x3D, 0xD8, 0x00, 0xDE});
  std::string emoji;
  for (size_t i = 0; i < n; ++i) emoji += Bytes({0x94, 0x39, 0xFC, 0x36});
  EXPECT_TRUE(GbkFromUtf16Le(pairs) == emoji);
  EXPECT_TRUE(Utf16LeFromGbk(emoji) == pairs);

  // Same idea for GBK: 2,621,441 two-byte characters, an odd count, so the byte halfway is inside
  // a character.
  std::string gbk;
  for (size_t i = 0; i < (size_t{5} << 20) / 2 + 1; ++i) gbk += "\xB1\xA6";  // no byte below 0x40 to cut behind
  EXPECT_EQ(GbkFromUtf16Le(Utf16LeFromGbk(gbk)), gbk);
  EXPECT_EQ(GbkFromUtf8(Utf8FromGbk(gbk)), gbk);
}

// Every character survives the trip into the working text and back, and
// every code-page character keeps exactly its code-page bytes.
TEST(TextCodec, EveryCharacterRoundTrips) {
  // Encodes every code point from 1 to 0x10FFFF, skipping surrogates, as UTF-8 by hand, so the
  // input does not depend on the codec under test.
  std::string utf8;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x80) {
      utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (cp >> 18));
      utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  const std::string gbk = GbkFromUtf8(utf8);
  EXPECT_EQ(std::count(gbk.begin(), gbk.end(), '?'), 1);  // U+003F itself
  // Going back restores the whole text, so every character's bytes decode to that character again.
  EXPECT_TRUE(Utf8FromGbk(gbk) == utf8);
  EXPECT_TRUE(GbkFromUtf16Le(Utf16LeFromGbk(gbk)) == gbk);

  struct Case {
    const char* name;
    const char* utf8;
    std::string gbk;
  };
  // Fixed mappings checked both ways; a character outside the code page takes a four-byte form.
  const Case cases[] = {
      {"euro sign", "€", Bytes({0x80})},
      {"first user-defined character", "\uE000", Bytes({0xAA, 0xA1})},
      {"last user-defined character", "\uE765", Bytes({0xA7, 0xA0})},
      {"common Han character", "宝", Bytes({0xB1, 0xA6})},
      {"registered sign, not in the code page", "®", Bytes({0x81, 0x30, 0x85, 0x33})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GbkFromUtf8(c.utf8), c.gbk) << c.name;
    EXPECT_EQ(Utf8FromGbk(c.gbk), c.utf8) << c.name;
  }
  // The two bytes FE 50 decode to U+E815, so U+2E81 must encode to something else for the round
  // trip to stay one-to-one.
  EXPECT_NE(GbkFromUtf8("\u2E81"), Bytes({0xFE, 0x50}));  // that is the code page's own U+E815
  EXPECT_EQ(Utf8FromGbk(Bytes({0xFE, 0x50})), "\uE815");
}

// Pieces cut where the decoder ends a character convert exactly as the whole.
TEST(TextCodec, CutPointsFallBetweenCharacters) {
  struct Case {
    const char* name;
    std::string text;
    size_t limit;
    size_t cut;
  };
  const std::string four = Bytes({0x81, 0x30, 0x85, 0x30});
  // limit is the size asked for and cut the length returned; a cut may exceed the limit to hold at
  // least one whole character, as the last three cases show.
  const Case cases[] = {
      {"behind a low byte", "ab\xB1\xA6\xB1\xA6", 3, 2},
      {"0xFF is a whole character", Bytes({0xFF, 0xB0, 0xA1, 0xB0, 0xA1}), 4, 3},
      {"never inside a four-byte character", Bytes({0xB0, 0xA1}) + four, 4, 2},
      {"at least one character", four + "x", 2, 4},
      {"one byte, limit zero", "x", 0, 1},
      {"a lone lead byte at the end", Bytes({0xB0}), 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(GbkCutPoint(c.text, c.limit), c.cut) << c.name;

  // A 0xFF followed by pairs and no low byte anywhere: every piece still
  // converts like the whole.
  std::string text = Bytes({0xFF});
  // 0xFF followed by 600,000 two-byte pairs makes 1,200,001 bytes, which the 1 MiB limit splits
  // with no low byte to cut behind.
  for (int i = 0; i < 600000; ++i) text += "\xB0\xA1";
  std::string pieces;
  // Converts piece by piece, each ending at the cut point; the concatenation must equal converting
  // the whole text at once.
  for (std::string_view rest = text; !rest.empty();) {
    const size_t cut = GbkCutPoint(rest, size_t{1} << 20);
    pieces += Utf16LeFromGbk(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  EXPECT_TRUE(pieces == Utf16LeFromGbk(text));
}

TEST(TextCodec, LargeTextRoundTrips) {
  std::string gbk;
  // Every third item, where i % 3 is 0, is an ASCII tag; the rest are two-byte characters.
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
