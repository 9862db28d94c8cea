/*
 * Serves the code-page look-ups from tables compiled into the program. Cp936 copies the
 * single-byte and pair tables into the caller's arrays. Gb18030Of tries ASCII first, then the
 * two-byte table, then the four-byte runs, and Gb18030Decode walks the same path backwards. The
 * run tables must be sorted by `from` and must not overlap, because FindRun searches them with
 * upper_bound.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/CodePageTables.h"

// The tables CodePageTableGenerator wrote from ICU at build time.
namespace kestrum::text::tables::data {
// A stretch of `count` consecutive values from `from` that map to consecutive values from `to`, so
// value `from + k` becomes `to + k`.
struct GbRun {
  uint32_t from, count, to;
};
extern const char16_t kCp936Single[128];
// Indexed by PairIndex: 126 lead bytes (0x81..0xFE) times 191 trail bytes (0x40..0xFE).
extern const char16_t kCp936Pairs[126 * 191];
extern const char16_t kGb18030Pairs[126 * 191];
// Indexed by a BMP code point; holds the two bytes as lead << 8 | trail, and 0 when the code point
// has no two-byte code.
extern const uint16_t kGb18030Two[65536];
extern const GbRun kGb18030EncodeRuns[];
extern const size_t kGb18030EncodeRunsCount;
extern const GbRun kGb18030DecodeRuns[];
extern const size_t kGb18030DecodeRunsCount;
}  // namespace kestrum::text::tables::data

namespace kestrum::text::tables {
namespace {

// Four-byte codes count up from 81 30 81 30; the supplementary planes start
// at 90 30 81 30.
constexpr uint32_t kSupplementaryLinear = 189000;

// Lead must be in 0x81..0xFE and trail in 0x40..0xFE. For example, lead 0x82 with trail 0x41 gives
// 1 * 191 + 1 = 192.
size_t PairIndex(unsigned lead, unsigned trail) { return (lead - 0x81) * 191 + (trail - 0x40); }

// upper_bound finds the first run starting above the value, and the run before it is the last one
// starting at or below it. With a run {from 100, count 10}, value 105 finds it, while 110 and 99
// give nullptr.
const data::GbRun* FindRun(const data::GbRun* runs, size_t count, uint32_t value) {
  const data::GbRun* end = runs + count;
  const data::GbRun* it =
      std::upper_bound(runs, end, value, [](uint32_t v, const data::GbRun& r) { return v < r.from; });
  if (it == runs) return nullptr;
  --it;
  return value < it->from + it->count ? it : nullptr;
}

}  // namespace

// Entries of `single` below 0x80, and pair slots outside the lead and trail ranges, keep whatever
// the caller put there.
void Cp936(std::array<char16_t, 256>& single, std::array<char16_t, 65536>& pair) {
  for (unsigned b = 0x80; b <= 0xFF; ++b) single[b] = data::kCp936Single[b - 0x80];
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
      pair[lead << 8 | trail] = data::kCp936Pairs[PairIndex(lead, trail)];
}

std::string Gb18030Of(char32_t cp) {
  if (cp < 0x80) return std::string(1, static_cast<char>(cp));
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {};
  // Supplementary code points are counted linearly from 189000. U+10000 gives 189000, which
  // Gb18030FourOf writes as 90 30 81 30.
  if (cp >= 0x10000) return Gb18030FourOf(kSupplementaryLinear + (cp - 0x10000));
  if (const uint16_t two = data::kGb18030Two[cp]) return {static_cast<char>(two >> 8), static_cast<char>(two & 0xFF)};
  if (const data::GbRun* run = FindRun(data::kGb18030EncodeRuns, data::kGb18030EncodeRunsCount, cp))
    return Gb18030FourOf(run->to + (cp - run->from));
  return {};
}

// The byte count decides the form: one ASCII byte, a lead/trail pair (trail 0x7F excluded), or
// four bytes alternating 0x81..0xFE and 0x30..0x39. Anything else is kNoCharacter.
char32_t Gb18030Decode(const char* bytes, int n) {
  const auto b = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  if (n == 1) return b(0) < 0x80 ? b(0) : kNoCharacter;
  if (n == 2) {
    if (b(0) < 0x81 || b(0) > 0xFE || b(1) < 0x40 || b(1) > 0xFE || b(1) == 0x7F) return kNoCharacter;
    const char16_t u = data::kGb18030Pairs[PairIndex(b(0), b(1))];
    return u ? u : kNoCharacter;
  }
  if (n != 4 || b(0) < 0x81 || b(0) > 0xFE || b(1) < 0x30 || b(1) > 0x39 || b(2) < 0x81 || b(2) > 0xFE ||
      b(3) < 0x30 || b(3) > 0x39)
    return kNoCharacter;
  // This inverts Gb18030FourOf. For example, 90 30 81 30 gives ((15 * 10 + 0) * 126 + 0) * 10 + 0
  // = 189000, which is U+10000.
  const uint32_t linear = (((b(0) - 0x81) * 10 + (b(1) - 0x30)) * 126 + (b(2) - 0x81)) * 10 + (b(3) - 0x30);
  if (linear >= kSupplementaryLinear) {
    const uint32_t cp = 0x10000 + (linear - kSupplementaryLinear);
    // High lead bytes reach linear values past U+10FFFF; those are refused.
    return cp <= 0x10FFFF ? cp : kNoCharacter;
  }
  if (const data::GbRun* run = FindRun(data::kGb18030DecodeRuns, data::kGb18030DecodeRunsCount, linear))
    return run->to + (linear - run->from);
  return kNoCharacter;
}

}  // namespace kestrum::text::tables
