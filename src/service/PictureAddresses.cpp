#include "service/PictureAddresses.h"

#include <algorithm>

namespace kestrum::service {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size() || at > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[at + i]) != prefix[i]) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

class Collector {
 public:
  // Addresses are compared after trimming but with their case kept, so the same address differing
  // only in letter case is listed twice.
  void Add(std::string_view address) {
    address = Trim(address);
    if (!(StartsWithNoCase(address, 0, "http://") || StartsWithNoCase(address, 0, "https://") ||
          StartsWithNoCase(address, 0, "file:///")))
      return;
    // Control characters cannot travel in the reply document.
    if (std::any_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      return;
    std::string a(address);
    if (std::find(list_.begin(), list_.end(), a) == list_.end()) list_.push_back(std::move(a));
  }
  std::vector<std::string> Take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
};

// url(...) and bare file:/// addresses in a run of text or an attribute value.
void ScanText(std::string_view s, Collector& out) {
  size_t i = 0;
  while (i < s.size()) {
    if (StartsWithNoCase(s, i, "url(")) {
      size_t j = i + 4;
      while (j < s.size() && IsSpace(s[j])) ++j;
      std::string_view close = ")";
      // The value may be quoted with a real quote or an HTML entity, and the matching closing mark
      // ends it; for example, url(&quot;a.png&quot;) yields a.png. Without a quote the first ")"
      // ends it, and a missing close runs to the end of the text.
      for (std::string_view quote : {"\"", "'", "&quot;", "&#39;", "&#34;"}) {
        if (StartsWithNoCase(s, j, quote)) {
          close = quote;
          j += quote.size();
          break;
        }
      }
      size_t end = close == ")" ? s.find(')', j) : s.find(close, j);
      if (end == std::string_view::npos) end = s.size();
      out.Add(s.substr(j, end - j));
      i = std::min(s.size(), end + close.size());
    } else if (StartsWithNoCase(s, i, "file:///")) {
      size_t end = i;
      // A bare path ends at whitespace, a quote, an angle bracket or a parenthesis, so a path with
      // spaces is read whole only from an attribute value.
      while (end < s.size() && !IsSpace(s[end]) && s[end] != '"' && s[end] != '\'' && s[end] != '<' && s[end] != '>' &&
             s[end] != ')' && s[end] != '(')
        ++end;
      out.Add(s.substr(i, end - i));
      i = end;
    } else {
      ++i;
    }
  }
}

void ScanAttribute(std::string_view tag, std::string_view name, std::string_view value, Collector& out) {
  // The tag name is already lowered; the whole value is taken and Add trims it.
  if (tag == "img" && name == "src") {
    out.Add(value);
    return;
  }
  std::string_view trimmed = Trim(value);
  // A local path may hold spaces; inside a quoted value it ends only with the value.
  if (StartsWithNoCase(trimmed, 0, "file:///")) {
    out.Add(trimmed);
    return;
  }
  ScanText(value, out);
}

// Reads one tag starting at html[i] == '<' followed by a letter; returns the
// position after it.
size_t ScanTag(std::string_view html, size_t i, Collector& out) {
  size_t j = i + 1;
  std::string tag;
  while (j < html.size() && !IsSpace(html[j]) && html[j] != '>' && html[j] != '/') tag.push_back(Lower(html[j++]));
  while (j < html.size() && html[j] != '>') {
    if (IsSpace(html[j]) || html[j] == '/') {
      ++j;
      continue;
    }
    std::string name;
    while (j < html.size() && !IsSpace(html[j]) && html[j] != '=' && html[j] != '>' && html[j] != '/')
      name.push_back(Lower(html[j++]));
    if (name.empty()) {  // a stray "=" or similar
      ++j;
      continue;
    }
    size_t k = j;
    while (k < html.size() && IsSpace(html[k])) ++k;
    // An attribute without "=" has no value and is skipped; j already points past its name.
    if (k >= html.size() || html[k] != '=') continue;
    ++k;
    while (k < html.size() && IsSpace(html[k])) ++k;
    std::string_view value;
    // A quoted value runs to the same quote character, so the other kind of quote may appear
    // inside it; an unclosed quote takes the rest of the markup.
    if (k < html.size() && (html[k] == '"' || html[k] == '\'')) {
      size_t close = html.find(html[k], k + 1);
      if (close == std::string_view::npos) close = html.size();
      value = html.substr(k + 1, close - k - 1);
      j = std::min(html.size(), close + 1);
    } else {
      size_t end = k;
      while (end < html.size() && !IsSpace(html[end]) && html[end] != '>') ++end;
      value = html.substr(k, end - k);
      j = end;
    }
    ScanAttribute(tag, name, value, out);
  }
  // Returns the position after ">", or the end when the tag is not closed.
  return std::min(html.size(), j + 1);
}

}  // namespace

std::vector<std::string> FindPictureAddresses(std::string_view description) {
  // Descriptions come as the package's raw field, quoted with doubled quotes
  // inside ("<img src=""a.jpg"">"); read the markup as it was written. The
  // addresses themselves hold no quotes, so they stay as they stand in the field.
  std::string unquoted;
  // Only when a doubled quote occurs is each pair collapsed to one, so src=""a.jpg"" becomes
  // src="a.jpg".
  if (description.find("\"\"") != std::string_view::npos) {
    unquoted.reserve(description.size());
    for (size_t k = 0; k < description.size(); ++k) {
      unquoted.push_back(description[k]);
      if (description[k] == '"' && k + 1 < description.size() && description[k + 1] == '"') ++k;
    }
    description = unquoted;
  }
  const std::string_view html = description;
  Collector out;
  size_t text = 0;  // start of the current run of text
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      ++i;
      continue;
    }
    // Addresses inside comments are not collected.
    if (html.substr(i, 4) == "<!--") {
      ScanText(html.substr(text, i - text), out);
      size_t end = html.find("-->", i + 4);
      i = text = end == std::string_view::npos ? html.size() : end + 3;
    } else if (i + 1 < html.size() && IsLetter(html[i + 1])) {
      ScanText(html.substr(text, i - text), out);
      i = text = ScanTag(html, i, out);
    } else {
      ++i;
    }
  }
  ScanText(html.substr(text), out);
  return out.Take();
}

bool GlobMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t starP = std::string_view::npos, starT = 0;
  // Backtracks only to the last "*". On a mismatch, that star takes one more text character; for
  // example, "*.jpg" against "a.jpg" lets the star take "a" before ".jpg" matches. Matching is
  // case-sensitive.
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace kestrum::service
