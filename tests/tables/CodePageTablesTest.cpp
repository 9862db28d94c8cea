// The tables the Windows build converts with, checked here against ICU's
// converters (what the Linux build uses) for every code point and every
// two- and four-byte code, so both builds write and read the same bytes.

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>
#include <string>

#include "platform/CodePageTables.h"

namespace tables = kestrum::text::tables;

namespace {

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// The STOP callbacks make ICU report unmappable input as an error instead of substituting a
// character. IcuDecode and IcuEncode rely on that error to return kNoCharacter or an empty string.
Converter Open(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &err), &ucnv_close);
  EXPECT_TRUE(U_SUCCESS(err)) << name;
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  return c;
}

// The code point ICU reads from the bytes; kNoCharacter when none.
char32_t IcuDecode(UConverter* c, const std::string& bytes) {
  UChar out[4];
  UErrorCode e = U_ZERO_ERROR;
  ucnv_reset(c);
  const int32_t len = ucnv_toUChars(c, out, 4, bytes.data(), static_cast<int32_t>(bytes.size()), &e);
  // More than two UTF-16 units means the bytes decoded to more than one character, which counts as
  // no character.
  if (U_FAILURE(e) || len < 1 || len > 2) return tables::kNoCharacter;
  if (len == 1) return out[0];
  // Joins a surrogate pair, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return 0x10000 + ((char32_t{out[0]} - 0xD800) << 10) + (out[1] - 0xDC00);
}

std::string IcuEncode(UConverter* c, char32_t cp) {
  UChar units[2];
  int32_t n = 0;
  if (cp >= 0x10000) {
    // Adding 0xD7C0 is the same as 0xD800 + ((cp - 0x10000) >> 10). For 0x1F600, 0x7D + 0xD7C0 =
    // 0xD83D, and the low ten bits 0x200 give 0xDE00.
    units[n++] = static_cast<UChar>(0xD7C0 + (cp >> 10));
    units[n++] = static_cast<UChar>(0xDC00 | (cp & 0x3FF));
  } else {
    units[n++] = static_cast<UChar>(cp);
  }
  char out[8];
  UErrorCode e = U_ZERO_ERROR;
  ucnv_reset(c);
  const int32_t len = ucnv_fromUChars(c, out, sizeof out, units, n, &e);
  // An unencodable code point yields an empty string, which is what Gb18030Of returns for 0xD800
  // and 0x110000.
  return U_SUCCESS(e) ? std::string(out, static_cast<size_t>(len)) : std::string();
}

TEST(CodePageTables, CodePage936MatchesIcu) {
  Converter cp936 = Open("windows-936-2000");
  auto single = std::make_unique<std::array<char16_t, 256>>();
  // The 65536-entry table is kept on the heap rather than the stack.
  auto pair = std::make_unique<std::array<char16_t, 65536>>();
  tables::Cp936(*single, *pair);
  auto icu = [&](const std::string& bytes) -> char16_t {
    const char32_t cp = IcuDecode(cp936.get(), bytes);
    // Zero stands for "no mapping" in both tables, so ICU's failures and supplementary code points
    // compare as 0.
    return cp == tables::kNoCharacter || cp > 0xFFFF ? 0 : static_cast<char16_t>(cp);
  };
  for (unsigned b = 0x80; b <= 0xFF; ++b) ASSERT_EQ((*single)[b], icu(std::string(1, static_cast<char>(b)))) << b;
  // Two-byte codes are indexed as lead << 8 | trail, e.g. lead 0x81 with trail 0x40 is entry
  // 0x8140.
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
      ASSERT_EQ((*pair)[lead << 8 | trail], icu({static_cast<char>(lead), static_cast<char>(trail)}))
          << std::hex << lead << " " << trail;
}

TEST(CodePageTables, Gb18030EncodingMatchesIcuForEveryCodePoint) {
  Converter gb = Open("gb18030");
  // Every code point except 0 and the surrogates, which cannot stand alone in UTF-16.
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    ASSERT_EQ(tables::Gb18030Of(cp), IcuEncode(gb.get(), cp)) << std::hex << static_cast<uint32_t>(cp);
  }
  EXPECT_EQ(tables::Gb18030Of(0xD800), "");
  EXPECT_EQ(tables::Gb18030Of(0x110000), "");
}

TEST(CodePageTables, Gb18030DecodingMatchesIcuForEveryCode) {
  Converter gb = Open("gb18030");
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(tables::Gb18030Decode(code.data(), 2), IcuDecode(gb.get(), code)) << std::hex << lead << trail;
    }
  // Every four-byte code: the BMP part, the supplementary planes and past them.
  for (uint32_t linear = 0; linear < 1587600; ++linear) {
    const std::string code = tables::Gb18030FourOf(linear);
    ASSERT_EQ(tables::Gb18030Decode(code.data(), 4), IcuDecode(gb.get(), code)) << linear;
  }
  // Each bad code breaks the four-byte form at a different byte position.
  const std::string bad[] = {"\x81\x2F\x81\x30", "\x81\x30\x80\x30", "\x81\x30\x81\x3A", "\xFF\x30\x81\x30"};
  for (const std::string& code : bad) EXPECT_EQ(tables::Gb18030Decode(code.data(), 4), tables::kNoCharacter);
}

}  // namespace
