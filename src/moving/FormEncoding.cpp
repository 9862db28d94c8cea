#include "moving/FormEncoding.h"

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
    return c >= 0x20 && c < 0x80 && std::string_view(" #%&*+<>?").find(static_cast<char>(c)) == std::string_view::npos;
  });
}

std::string ParamEncode(std::string_view value) {
  // 0x80 itself is copied: the service has always received it that way.
  return EscapeBytes(value, [](unsigned char c) {
    return c >= 0x21 && c <= 0x80 && std::string_view("#%*<>[]").find(static_cast<char>(c)) == std::string_view::npos;
  });
}

std::string FormBody(const FormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (value.empty()) continue;
    if (!body.empty()) body += '&';
    body += name;
    body += '=';
    body += ParamEncode(value);
  }
  return body;
}

}  // namespace kestrum
