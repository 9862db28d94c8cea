#pragma once
// The two encodings the working text combines, as tables and look-ups:
// Windows' code page 936 (ICU's "windows-936-2000") and GB18030. On Linux
// they come from ICU at run time; on Windows from tables generated from the
// same ICU at build time, so both systems write the same bytes.

#include <array>
#include <cstdint>
#include <string>

namespace kestrum::text::tables {

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// GB18030's four-byte codes count up from 81 30 81 30: the code of a count.
inline std::string Gb18030FourOf(uint32_t linear) {
  std::string code(4, '\0');
  code[3] = static_cast<char>(0x30 + linear % 10);
  linear /= 10;
  code[2] = static_cast<char>(0x81 + linear % 126);
  linear /= 126;
  code[1] = static_cast<char>(0x30 + linear % 10);
  code[0] = static_cast<char>(0x81 + linear / 10);
  return code;
}

// Code page 936: single bytes 0x80..0xFF and pairs lead << 8 | trail; 0 where
// the code page has no character.
void Cp936(std::array<char16_t, 256>& single, std::array<char16_t, 65536>& pair);

// GB18030 bytes of a code point; empty when it has none.
std::string Gb18030Of(char32_t cp);

// The code point of n GB18030 bytes; kNoCharacter when they are none.
char32_t Gb18030Decode(const char* bytes, int n);

}  // namespace kestrum::text::tables
