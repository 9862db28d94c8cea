#pragma once
// The one place where text changes encoding. Inside the core every text is a
// byte string in Windows' code page 936 (GBK), so the package format's byte
// counts hold; a character the code page lacks is kept as its GB18030
// four-byte sequence, which no code-page character uses, so nothing is lost.
// It becomes UTF-16LE at the package file, UTF-8 at the photo service and at
// the screen.

#include <optional>
#include <string>
#include <string_view>

#include "platform/GbkText.h"

namespace kestrum::text {

// Lenient conversions: a malformed input sequence (a lone surrogate, bytes
// that are no character) becomes one "?" and the conversion goes on.
std::string GbkFromUtf16Le(std::string_view utf16le);
std::string Utf16LeFromGbk(std::string_view gbk);
std::string Utf8FromGbk(std::string_view gbk);
std::string GbkFromUtf8(std::string_view utf8);

// Strict decoding of UTF-8: nullopt when the input is not valid UTF-8.
std::optional<std::string> GbkFromUtf8Strict(std::string_view utf8);

bool IsValidUtf8(std::string_view bytes);

// The same lenient conversions for text bound for a view.
inline std::string Utf8FromGbk(const GbkText& gbk) {
  return Utf8FromGbk(gbk.Bytes());
}
inline GbkText GbkTextFromUtf8(std::string_view utf8) {
  return GbkText(GbkFromUtf8(utf8));
}

// A length of at most `limit` (but at least one character when the text is
// not empty) after which a GBK text can be cut exactly where the decoder
// would end a character, for converting a large text piece by piece.
size_t GbkCutPoint(std::string_view gbk, size_t limit);

}  // namespace kestrum::text
