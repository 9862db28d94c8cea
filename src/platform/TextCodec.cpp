#include "platform/TextCodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace kestrum::text {
namespace {

enum class Encoding { Gbk, Utf16Le, Utf8 };

const char* IconvName(Encoding e) {
  switch (e) {
    case Encoding::Gbk:
      return "CP936";
    case Encoding::Utf16Le:
      return "UTF-16LE";
    case Encoding::Utf8:
      return "UTF-8";
  }
  return "";
}

std::string_view Replacement(Encoding e) {
  static constexpr char kWide[] = {'?', '\0'};
  return e == Encoding::Utf16Le ? std::string_view(kWide, 2) : std::string_view("?", 1);
}

size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || n > left) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 1;
  return n;
}

// How many input bytes make up the character iconv refused, so that exactly
// one "?" stands for it.
size_t RejectedLength(Encoding from, const unsigned char* p, size_t left) {
  switch (from) {
    case Encoding::Utf16Le: {
      if (left < 2) return left;
      const unsigned unit = p[0] | (p[1] << 8);
      if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
        const unsigned next = p[2] | (p[3] << 8);
        if (next >= 0xDC00 && next <= 0xDFFF) return 4;
      }
      return 2;
    }
    case Encoding::Gbk:
      if (p[0] >= 0x81 && p[0] <= 0xFE && left >= 2 && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) return 2;
      return 1;
    case Encoding::Utf8: {
      // A well-formed sequence was refused because GBK lacks it; anything
      // else is malformed and goes byte by byte.
      const size_t n = Utf8SequenceLength(p, left);
      return IsValidUtf8({reinterpret_cast<const char*>(p), n}) ? n : 1;
    }
  }
  return 1;
}

class Converter {
 public:
  Converter(Encoding from, Encoding to) : from_(from), to_(to) {
    cd_ = iconv_open(IconvName(to), IconvName(from));
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("no converter from ") + IconvName(from) + " to " + IconvName(to));
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // spare: room reserved behind the result for text the caller appends; only
  // reserved, so pages it does not fill cost nothing.
  std::string Run(std::string_view input, size_t spare = 0) {
    const size_t bound = OutputBound(input);
    out_.reserve(bound + spare);
    out_.resize(bound);
    written_ = 0;
    ConvertRun(input);
    out_.resize(written_);
    return std::move(out_);
  }

 private:
  // A tight bound matters for large packages: every page of the output
  // buffer that resize() touches costs a page fault, used or not.
  size_t OutputBound(std::string_view in) const {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    size_t bound = 16;
    // Branch-free loops, so the compiler can vectorise them.
    if (from_ == Encoding::Utf16Le) {
      const size_t extra = to_ == Encoding::Utf8 ? 2 : 1;
      size_t wideUnits = 0;
      for (size_t i = 0; i < in.size() / 2; ++i) {
        uint16_t unit;
        std::memcpy(&unit, p + 2 * i, 2);
        wideUnits += unit >= 0x80;  // little-endian host
      }
      bound += in.size() / 2 + wideUnits * extra;
    } else if (from_ == Encoding::Gbk && to_ == Encoding::Utf16Le) {
      size_t high = 0;  // a pair of high bytes gives one unit
      for (size_t i = 0; i < in.size(); ++i) high += p[i] >> 7;
      bound += 2 * in.size() - high + 2;  // + a lone lead byte at the end
    } else {
      bound += in.size() * 2;
    }
    return bound;
  }

  void EnsureRoom(size_t bytes) {
    if (out_.size() - written_ < bytes) out_.resize(written_ + bytes + out_.size() / 8 + 64);
  }

  void ConvertRun(std::string_view run) {
    char* in = const_cast<char*>(run.data());
    size_t inLeft = run.size();
    while (inLeft > 0) {
      char* outPtr = out_.data() + written_;
      size_t outLeft = out_.size() - written_;
      const size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      written_ = out_.size() - outLeft;
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        EnsureRoom(inLeft * 2 + 64);
        continue;
      }
      if (errno != EILSEQ && errno != EINVAL) break;
      // EILSEQ: unmappable or malformed character; EINVAL: cut off at the end.
      const auto* p = reinterpret_cast<const unsigned char*>(in);
      const size_t skip = errno == EINVAL ? inLeft : RejectedLength(from_, p, inLeft);
      const std::string_view rep = Replacement(to_);
      EnsureRoom(rep.size());
      out_.replace(written_, rep.size(), rep);
      written_ += rep.size();
      in += skip;
      inLeft -= skip;
    }
  }

  Encoding from_, to_;
  iconv_t cd_;
  std::string out_;
  size_t written_ = 0;
};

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
  if (input.size() < kParallelFrom) return Converter(from, to).Run(input);
  const size_t cut = HalfwayCut(from, input);
  const std::string_view firstHalf = input.substr(0, cut), secondHalf = input.substr(cut);
  std::string second;
  std::thread worker([&] { second = Converter(from, to).Run(secondHalf); });
  std::string first;
  try {
    first = Converter(from, to).Run(firstHalf, secondHalf.size() * (to == Encoding::Gbk ? 1 : 2));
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
  if (utf8.empty()) return std::string();
  return Converter(Encoding::Utf8, Encoding::Gbk).Run(utf8);
}

size_t GbkCutPoint(std::string_view gbk, size_t limit) {
  if (limit >= gbk.size()) return gbk.size();
  limit = std::max<size_t>(limit, 2);
  // A byte below 0x40 is neither a lead nor a trail byte: a cut behind it is safe.
  for (size_t i = limit; i > limit / 2; --i)
    if (static_cast<unsigned char>(gbk[i - 1]) < 0x40) return i;
  size_t cut = 0;
  for (size_t i = 0; i < limit;) {
    i += static_cast<unsigned char>(gbk[i]) >= 0x81 ? 2 : 1;
    if (i <= limit) cut = i;
  }
  return cut;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0, n = bytes.size();
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c >> 4) == 0xE) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else
      return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace kestrum::text
