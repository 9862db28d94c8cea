#include "platform/TextCodec.h"

#include "platform/CodePageTables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kestrum::text {
namespace {

constexpr char32_t kBad = tables::kNoCharacter;  // written as "?"

// Windows' code page 936 as tables, taken once from ICU's converter of that
// exact code page (see CodePageTables.h). Characters it lacks are kept as GB18030 four-byte
// sequences: their second byte is a digit, which is never a trail byte of the
// code page, so the two kinds of sequence never meet.
class CodePage {
 public:
  static const CodePage& Get() {
    static const CodePage instance;
    return instance;
  }

  // One character of working text at p; returns the bytes it takes (never
  // more than left) and sets cp, kBad for bytes that are no character.
  size_t Decode(const unsigned char* p, size_t left, char32_t& cp) const {
    const unsigned b = p[0];
    if (b < 0x80) {
      cp = b;
      return 1;
    }
    if (single_[b]) {
      cp = single_[b];
      return 1;
    }
    if (left >= 2) {
      const unsigned c = p[1];
      if (c >= 0x30 && c <= 0x39) {
        if (left >= 4 && p[2] >= 0x81 && p[2] <= 0xFE && p[3] >= 0x30 && p[3] <= 0x39) {
          cp = DecodeFour(p);
          return 4;
        }
      } else if (const char16_t u = pair_[b << 8 | c]) {
        cp = u;
        return 2;
      } else if (c >= 0x40 && c <= 0xFE && c != 0x7F) {
        cp = kBad;  // a pair the code page leaves empty
        return 2;
      }
    }
    cp = kBad;
    return 1;
  }

  // Appends the working-text bytes of one code point; at most 4.
  char* Encode(char32_t cp, char* out) const {
    if (cp < 0x80) {
      *out++ = static_cast<char>(cp);
    } else if (cp < 0x10000 && encode_[cp]) {
      const uint16_t v = encode_[cp];
      if (v > 0xFF) *out++ = static_cast<char>(v >> 8);
      *out++ = static_cast<char>(v & 0xFF);
    } else {
      out = EncodeFour(cp, out);
    }
    return out;
  }

 private:
  CodePage() {
    tables::Cp936(single_, pair_);
    for (unsigned b = 0x80; b <= 0xFF; ++b)
      if (single_[b]) encode_[single_[b]] = static_cast<uint16_t>(b);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        const char16_t u = pair_[lead << 8 | trail];
        if (u && !encode_[u]) encode_[u] = static_cast<uint16_t>(lead << 8 | trail);
      }
  }

  static std::string Gb18030Of(char32_t cp) { return tables::Gb18030Of(cp); }
  static char32_t Gb18030Decode(const char* bytes, int32_t n) { return tables::Gb18030Decode(bytes, n); }

  // A few characters have a two-byte GB18030 code that the code page gives
  // to another character (one of its private-use ones). Such a character is
  // written with the four-byte code of its partner instead, which is free
  // since the partner itself is always written with its two bytes.
  char* EncodeFour(char32_t cp, char* out) const {
    std::string code;
    if (cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
      code = Gb18030Of(cp);
      if (code.size() == 2) {
        const char16_t partner = pair_[static_cast<unsigned char>(code[0]) << 8 | static_cast<unsigned char>(code[1])];
        code = partner ? Gb18030Of(partner) : std::string();
      }
    }
    if (code.size() != 4) {
      *out++ = '?';
      return out;
    }
    std::memcpy(out, code.data(), 4);
    return out + 4;
  }

  char32_t DecodeFour(const unsigned char* p) const {
    const char32_t cp = Gb18030Decode(reinterpret_cast<const char*>(p), 4);
    if (cp == kBad || cp >= 0x10000 || !encode_[cp] || encode_[cp] <= 0xFF) return cp;
    // The four-byte code of a code-page character stands for its partner.
    const uint16_t two = encode_[cp];
    const char bytes[2] = {static_cast<char>(two >> 8), static_cast<char>(two & 0xFF)};
    return Gb18030Decode(bytes, 2);
  }

  std::array<char16_t, 256> single_{};
  std::array<char16_t, 65536> pair_{};
  std::array<uint16_t, 65536> encode_{};  // code unit -> one or two bytes; 0 for none
};

// Output that grows as needed; every character adds at most four bytes.
class Sink {
 public:
  explicit Sink(size_t estimate, size_t spare) {
    out_.reserve(estimate + spare);
    out_.resize(estimate + 8);
    at_ = out_.data();
    end_ = out_.data() + out_.size();
  }
  char* Room() {
    if (end_ - at_ < 8) Grow(8);
    return at_;
  }
  void Advance(char* to) { at_ = to; }
  std::string Take() {
    out_.resize(static_cast<size_t>(at_ - out_.data()));
    return std::move(out_);
  }
  // Plain ASCII copied in one go.
  void Append(const char* from, size_t n) {
    if (static_cast<size_t>(end_ - at_) < n + 8) Grow(n + 8);
    std::memcpy(at_, from, n);
    at_ += n;
  }

 private:
  void Grow(size_t atLeast) {
    const size_t used = static_cast<size_t>(at_ - out_.data());
    out_.resize(std::max(out_.size() + out_.size() / 2, used + atLeast) + 64);
    at_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  std::string out_;
  char* at_;
  char* end_;
};

char* PutUtf16Le(char32_t cp, char* out) {
  if (cp == kBad) cp = '?';
  if (cp >= 0x10000) {
    const char32_t v = cp - 0x10000;
    const unsigned hi = 0xD800 + (v >> 10), lo = 0xDC00 + (v & 0x3FF);
    *out++ = static_cast<char>(hi & 0xFF);
    *out++ = static_cast<char>(hi >> 8);
    *out++ = static_cast<char>(lo & 0xFF);
    *out++ = static_cast<char>(lo >> 8);
    return out;
  }
  *out++ = static_cast<char>(cp & 0xFF);
  *out++ = static_cast<char>(cp >> 8);
  return out;
}

char* PutUtf8(char32_t cp, char* out) {
  if (cp == kBad) cp = '?';
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Length of the run of ASCII bytes at p, eight at a time.
size_t AsciiRun(const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

enum class Encoding { Gbk, Utf16Le, Utf8 };

// One UTF-8 sequence at p: its code point (kBad when malformed) and length.
// A malformed sequence counts one byte, except a valid start cut off by the
// end of the text, which counts as one whole character.
size_t DecodeUtf8(const unsigned char* p, size_t left, char32_t& cp) {
  const unsigned c = p[0];
  size_t len;
  char32_t v;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2, v = c & 0x1F, min = 0x80;
  } else if ((c >> 4) == 0xE) {
    len = 3, v = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, v = c & 0x07, min = 0x10000;
  } else {
    cp = kBad;
    return 1;
  }
  size_t k = 1;
  for (; k < len && k < left && (p[k] & 0xC0) == 0x80; ++k) v = (v << 6) | (p[k] & 0x3F);
  if (k < len) {
    cp = kBad;
    return k == left ? left : 1;
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
    cp = kBad;
    return 1;
  }
  cp = v;
  return len;
}

size_t DecodeUtf16Le(const unsigned char* p, size_t left, char32_t& cp) {
  const char32_t unit = p[0] | (p[1] << 8);
  if (unit < 0xD800 || unit > 0xDFFF) {
    cp = unit;
    return 2;
  }
  if (unit <= 0xDBFF && left >= 4) {
    const char32_t next = p[2] | (p[3] << 8);
    if (next >= 0xDC00 && next <= 0xDFFF) {
      cp = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
      return 4;
    }
  }
  cp = kBad;
  return 2;
}

template <Encoding From, Encoding To>
std::string ConvertAs(std::string_view input, size_t spare) {
  const CodePage& page = CodePage::Get();
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const size_t n = input.size();
  // Room for the common case; the sink grows for the rest.
  const size_t estimate = To == Encoding::Utf16Le ? 2 * n : From == Encoding::Utf16Le ? n / 2 + n / 4 : n + n / 2;
  Sink sink(estimate, spare);
  size_t i = 0;
  while (i < n) {
    if constexpr (From != Encoding::Utf16Le && To != Encoding::Utf16Le) {
      if (p[i] < 0x80) {
        const size_t run = AsciiRun(p + i, n - i);
        sink.Append(input.data() + i, run);
        i += run;
        if (i >= n) break;
      }
    }
    char32_t cp;
    if constexpr (From == Encoding::Gbk)
      i += page.Decode(p + i, n - i, cp);
    else if constexpr (From == Encoding::Utf16Le)
      i += DecodeUtf16Le(p + i, n - i, cp);
    else
      i += DecodeUtf8(p + i, n - i, cp);
    char* out = sink.Room();
    if constexpr (To == Encoding::Gbk)
      out = cp == kBad ? (*out = '?', out + 1) : page.Encode(cp, out);
    else if constexpr (To == Encoding::Utf16Le)
      out = PutUtf16Le(cp, out);
    else
      out = PutUtf8(cp, out);
    sink.Advance(out);
  }
  return sink.Take();
}

std::string Convert(Encoding from, Encoding to, std::string_view input, size_t spare = 0) {
  if (from == Encoding::Utf16Le) return ConvertAs<Encoding::Utf16Le, Encoding::Gbk>(input, spare);
  if (from == Encoding::Utf8) return ConvertAs<Encoding::Utf8, Encoding::Gbk>(input, spare);
  if (to == Encoding::Utf16Le) return ConvertAs<Encoding::Gbk, Encoding::Utf16Le>(input, spare);
  return ConvertAs<Encoding::Gbk, Encoding::Utf8>(input, spare);
}

// Where a large input can be split without cutting a character in two.
size_t HalfwayCut(Encoding from, std::string_view input) {
  if (from == Encoding::Gbk) return GbkCutPoint(input, input.size() / 2);
  size_t cut = input.size() / 2 & ~size_t{1};
  if (from == Encoding::Utf16Le) {
    const auto unit = [&](size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(input[at]) | static_cast<unsigned char>(input[at + 1])
                                                                               << 8);
    };
    if (cut >= 2 && unit(cut - 2) >= 0xD800 && unit(cut - 2) <= 0xDBFF) cut += 2;  // keep a surrogate pair whole
    return cut;
  }
  while (cut < input.size() && (static_cast<unsigned char>(input[cut]) & 0xC0) == 0x80) ++cut;  // UTF-8
  return cut;
}

std::string Lenient(Encoding from, Encoding to, std::string_view input) {
  if (input.empty()) return {};
  // A large package is converted in two halves at once: the conversion is
  // most of the time a load or a save takes, and there are two cores.
  constexpr size_t kParallelFrom = size_t{4} << 20;
  if (input.size() < kParallelFrom) return Convert(from, to, input);
  CodePage::Get();  // built once, before two threads want it
  const size_t cut = HalfwayCut(from, input);
  const std::string_view firstHalf = input.substr(0, cut), secondHalf = input.substr(cut);
  std::string second;
  std::thread worker([&] { second = Convert(from, to, secondHalf); });
  std::string first;
  try {
    first = Convert(from, to, firstHalf, secondHalf.size() * (to == Encoding::Utf16Le ? 2 : 1));
  } catch (...) {
    worker.join();
    throw;
  }
  worker.join();
  first.append(second);
  return first;
}

}  // namespace

std::string GbkFromUtf16Le(std::string_view utf16le) {
  return Lenient(Encoding::Utf16Le, Encoding::Gbk, utf16le.substr(0, utf16le.size() & ~size_t{1}));
}
std::string Utf16LeFromGbk(std::string_view gbk) {
  return Lenient(Encoding::Gbk, Encoding::Utf16Le, gbk);
}
std::string Utf8FromGbk(std::string_view gbk) {
  return Lenient(Encoding::Gbk, Encoding::Utf8, gbk);
}
std::string GbkFromUtf8(std::string_view utf8) {
  return Lenient(Encoding::Utf8, Encoding::Gbk, utf8);
}

std::optional<std::string> GbkFromUtf8Strict(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  return Lenient(Encoding::Utf8, Encoding::Gbk, utf8);
}

std::optional<std::string> Cp936FromUtf8(std::string_view utf8) {
  std::optional<std::string> gbk = GbkFromUtf8Strict(utf8);
  if (!gbk) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(gbk->data());
  for (size_t i = 0, n = gbk->size(); i < n;) {
    if (p[i] <= 0x80) {  // ASCII, or the euro sign, the code page's one other single byte
      ++i;
      continue;
    }
    if (i + 1 < n && p[i + 1] >= 0x30 && p[i + 1] <= 0x39) return std::nullopt;  // a four-byte sequence
    i += 2;
  }
  return gbk;
}

size_t GbkCutPoint(std::string_view gbk, size_t limit) {
  if (limit >= gbk.size()) return gbk.size();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  // A byte below 0x30 is never inside a longer character: a cut behind it is safe.
  for (size_t i = limit; i > limit / 2; --i)
    if (p[i - 1] < 0x30) return i;
  // Otherwise walk the characters from the start, as the decoder does.
  const CodePage& page = CodePage::Get();
  size_t at = 0;
  while (at < gbk.size()) {
    char32_t cp;
    const size_t len = page.Decode(p + at, gbk.size() - at, cp);
    if (at + len > limit) return at > 0 ? at : len;
    at += len;
  }
  return at;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    i += AsciiRun(p + i, n - i);
    if (i >= n) break;
    char32_t cp;
    i += DecodeUtf8(p + i, n - i, cp);
    if (cp == kBad) return false;
  }
  return true;
}

}  // namespace kestrum::text
