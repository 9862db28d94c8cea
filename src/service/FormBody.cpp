/*
 * Splits a body on '&' into name=value fields, percent-decodes both sides, keeps them in order,
 * and finds a value by its name.
 */
#include "service/FormBody.h"

namespace kestrum::service {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // A '%' needs two more characters: "%4" at the end fails the whole decode.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // Two hex digits make one byte, e.g. "%4A" is 4*16+10 = 74.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<FormBody> FormBody::Parse(std::string_view body) {
  FormBody form;
  size_t start = 0;
  // Empty pieces from "&&" or a trailing '&' are skipped; a field without '=' gets an empty value.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view field = body.substr(start, end - start);
    if (!field.empty()) {
      size_t eq = field.find('=');
      std::string_view name = field.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1);
      auto decodedName = PercentDecode(name, false);
      // '+' stays literal, and one bad escape rejects the whole body.
      auto decodedValue = PercentDecode(value, false);
      if (!decodedName || !decodedValue) return std::nullopt;
      form.fields_.emplace_back(std::move(*decodedName), std::move(*decodedValue));
    }
    start = end + 1;
  }
  return form;
}

const std::string* FormBody::Find(std::string_view name) const {
  // Duplicate names are all kept; the first one wins.
  for (const auto& [n, v] : fields_)
    if (n == name) return &v;
  return nullptr;
}

}  // namespace kestrum::service
