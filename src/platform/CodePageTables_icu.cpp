/*
 * Builds the same look-ups from ICU converters at run time. Cp936 opens its own converter on each
 * call and probes every single byte and every lead/trail pair. The two GB18030 functions share one
 * converter behind a mutex and reset it before each use, so no partial input from an earlier call
 * carries over.
 */
#include <unicode/ucnv.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/CodePageTables.h"

namespace kestrum::text::tables {
namespace {

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// Throws when ICU lacks the converter. The stop callbacks make unmappable input report an error
// instead of substituting a character, and the callers turn that error into 0, an empty string or
// kNoCharacter.
Converter Open(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &err), &ucnv_close);
  if (U_FAILURE(err)) throw std::runtime_error(std::string("no ") + name + " converter: " + u_errorName(err));
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  return c;
}

// One converter shared by the threads that meet a four-byte character.
struct Gb18030 {
  // Opened on the first Get; the function-local static makes that first initialisation happen once
  // even across threads.
  Converter converter = Open("gb18030");
  std::mutex mutex;
  static Gb18030& Get() {
    static Gb18030 instance;
    return instance;
  }
};

}  // namespace

void Cp936(std::array<char16_t, 256>& single, std::array<char16_t, 65536>& pair) {
  Converter cp936 = Open("windows-936-2000");
  // Anything but exactly one UTF-16 unit, including a failure, yields 0, which is the tables' mark
  // for "no character".
  auto decode = [&](const char* bytes, int32_t n) -> char16_t {
    UChar out[4];
    UErrorCode e = U_ZERO_ERROR;
    ucnv_reset(cp936.get());
    const int32_t len = ucnv_toUChars(cp936.get(), out, 4, bytes, n, &e);
    return U_SUCCESS(e) && len == 1 ? out[0] : 0;
  };
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    const char byte = static_cast<char>(b);
    single[b] = decode(&byte, 1);
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      pair[lead << 8 | trail] = decode(bytes, 2);
    }
}

std::string Gb18030Of(char32_t cp) {
  UChar units[2];
  int32_t n = 0;
  if (cp >= 0x10000) {
    // 0xD7C0 + (cp >> 10) equals 0xD800 + ((cp - 0x10000) >> 10). For example, U+10000 becomes
    // D800 DC00.
    units[n++] = static_cast<UChar>(0xD7C0 + (cp >> 10));
    units[n++] = static_cast<UChar>(0xDC00 | (cp & 0x3FF));
  } else {
    units[n++] = static_cast<UChar>(cp);
  }
  // Room to spare for the longest GB18030 code, which is four bytes.
  char out[8];
  UErrorCode e = U_ZERO_ERROR;
  Gb18030& gb = Gb18030::Get();
  std::lock_guard lock(gb.mutex);
  ucnv_reset(gb.converter.get());
  const int32_t len = ucnv_fromUChars(gb.converter.get(), out, sizeof out, units, n, &e);
  return U_SUCCESS(e) ? std::string(out, static_cast<size_t>(len)) : std::string();
}

char32_t Gb18030Decode(const char* bytes, int n) {
  UChar out[4];
  UErrorCode e = U_ZERO_ERROR;
  Gb18030& gb = Gb18030::Get();
  std::lock_guard lock(gb.mutex);
  ucnv_reset(gb.converter.get());
  const int32_t len = ucnv_toUChars(gb.converter.get(), out, 4, bytes, n, &e);
  if (U_FAILURE(e) || len < 1) return kNoCharacter;
  if (len == 1) return out[0];
  // Two units form a character only as a high surrogate followed by a low one. For example, D800
  // DC00 gives 0x10000.
  if (len == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF)
    return 0x10000 + ((char32_t{out[0]} - 0xD800) << 10) + (out[1] - 0xDC00);
  return kNoCharacter;
}

}  // namespace kestrum::text::tables
