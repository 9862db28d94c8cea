/*
 * Byte-level encoders for request bodies. FormEncode is form style, turning a space into "+".
 * PercentEncode and ParamEncode copy a printable range minus a few characters and write every
 * other byte as %XX in uppercase hex. FormBody joins the non-empty fields, each value passed
 * through ParamEncode. AppendEncodedText converts GBK text to UTF-8 piece by piece and writes the
 * same bytes as ParamEncode(FormEncode(utf8)), without building either intermediate string.
 */
#include "moving/FormEncoding.h"

#include "platform/TextCodec.h"

namespace kestrum {
namespace {

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

template <class KeepFn>
std::string EscapeBytes(std::string_view in, KeepFn keep) {
  std::string out;
  // The reserve is only an estimate: each escaped byte takes three characters, so the string may
  // still grow.
  out.reserve(in.size() + in.size() / 2);
  for (char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c))
      out += ch;
    else
      AppendEscaped(out, c);
  }
  return out;
}

bool IsAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string FormEncode(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 2);
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsAlnum(c) || std::string_view("!$'()*-._@").find(ch) != std::string_view::npos)
      out += ch;
    else if (c == ' ')
      out += '+';
    else
      AppendEscaped(out, c);
  }
  return out;
}

std::string PercentEncode(std::string_view bytes) {
  return EscapeBytes(bytes, [](unsigned char c) {
    // Here a space is escaped as %20, never "+", as are control bytes and every byte from 0x80 up.
    return c >= 0x20 && c < 0x80 && std::string_view(" #%&*+<>?").find(static_cast<char>(c)) == std::string_view::npos;
  });
}

std::string ParamEncode(std::string_view value) {
  // 0x80 itself is copied: the service has always received it that way.
  return EscapeBytes(value, [](unsigned char c) {
    // The range starts at 0x21, so a space becomes %20. "[" and "]" are escaped here, though
    // PercentEncode copies them.
    return c >= 0x21 && c <= 0x80 && std::string_view("#%*<>[]").find(static_cast<char>(c)) == std::string_view::npos;
  });
}

std::string FormBody(const FormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    // An empty value drops the field, name included: a="" and b="x" give "b=x".
    if (value.empty()) continue;
    if (!body.empty()) body += '&';
    body += name;
    body += '=';
    body += ParamEncode(value);
  }
  return body;
}

namespace {

// FormEncode then ParamEncode of one UTF-8 byte: ParamEncode escapes the "*"
// that FormEncode keeps and the "%" of every escape FormEncode writes.
template <class Out>
void EncodeTwice(unsigned char c, Out&& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // FormEncode keeps "*", and ParamEncode then escapes it.
  if (c == '*') {
    out("%2A", 3);
  } else if (IsAlnum(c) || std::string_view("!$'()-._@").find(static_cast<char>(c)) != std::string_view::npos) {
    const char ch = static_cast<char>(c);
    out(&ch, 1);
  } else if (c == ' ') {
    // The "+" written for a space survives ParamEncode, which copies it.
    out("+", 1);
  } else {
    // Example: byte 0xC3 becomes "%C3" in FormEncode, and ParamEncode escapes its "%", giving
    // "%25C3".
    const char escaped[5] = {'%', '2', '5', kHex[c >> 4], kHex[c & 0xF]};
    out(escaped, 5);
  }
}

template <class Visit>
void ForEachUtf8Piece(std::string_view gbk, Visit visit) {
  // Pieces of up to 64 KiB, cut where GbkCutPoint says, so no single conversion holds the whole
  // text.
  constexpr size_t kPiece = size_t{64} << 10;
  while (!gbk.empty()) {
    const size_t cut = text::GbkCutPoint(gbk, kPiece);
    visit(text::Utf8FromGbk(gbk.substr(0, cut)));
    gbk.remove_prefix(cut);
  }
}

}  // namespace

void AppendEncodedText(std::string& body, std::string_view name, std::string_view gbk) {
  size_t length = 0;
  // The first pass only measures, so the reserve below is exact. Each pass converts the text
  // again, trading extra conversion work for no large temporary string.
  ForEachUtf8Piece(gbk, [&](const std::string& utf8) {
    for (char c : utf8) EncodeTwice(static_cast<unsigned char>(c), [&](const char*, size_t n) { length += n; });
  });
  body.reserve(body.size() + name.size() + 1 + length);
  body += name;
  body += '=';
  ForEachUtf8Piece(gbk, [&](const std::string& utf8) {
    for (char c : utf8)
      EncodeTwice(static_cast<unsigned char>(c), [&](const char* bytes, size_t n) { body.append(bytes, n); });
  });
}

}  // namespace kestrum
