/*
 * Reads values from the update info text and decides whether the published release is newer. The
 * constructor scans once for every "#url<digits>=" key. Other lookups search the whole text,
 * ignoring ASCII case, and read a value up to a control character or a '}'. Version numbers
 * compare as four integer parts; dates compare as month/day/year triples. Unreadable dates are
 * replaced by a fallback.
 */
#include "upgrader/UpdateInfo.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "platform/SystemFile.h"

namespace kestrum::upgrader {
namespace {

// Folds only ASCII letters, so the result does not depend on the locale.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A 32-bit integer with an optional sign and nothing else.
bool ToInt(std::string_view s, int& out) {
  // std::from_chars accepts '-' but not '+', so a leading '+' is removed here; "+" alone then
  // fails as empty.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Rejects trailing characters and out-of-range numbers: "12a" and "99999999999" both fail.
  return ec == std::errc() && end == s.data() + s.size();
}

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool IsValidDate(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  // February 29 passes only in leap years, so a century year qualifies only when divisible by 400.
  return d <= kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

}  // namespace

UpdateInfoText::UpdateInfoText(std::string text) : text_(std::move(text)) {
  static constexpr std::string_view kUrl = "#url";
  for (size_t at = text_.find('#'); at != std::string::npos; at = text_.find('#', at + 1)) {
    // Fewer than four characters remain, so no later '#' can start "#url" either.
    if (text_.size() - at < kUrl.size()) break;
    bool match = true;
    for (size_t i = 1; i < kUrl.size() && match; ++i) match = Lower(text_[at + i]) == kUrl[i];
    if (!match) continue;
    size_t end = at + kUrl.size();
    while (end < text_.size() && IsDigit(text_[end])) ++end;
    // For "#URL12=x" this stores key "12" with the offset of 'x'. try_emplace keeps the first
    // occurrence, and "#url=" stores key "".
    if (end < text_.size() && text_[end] == '=')
      urlKeys_.try_emplace(text_.substr(at + kUrl.size(), end - at - kUrl.size()), end + 1);
  }
}

size_t UpdateInfoText::Find(std::string_view needle) const {
  auto it = std::search(text_.begin(), text_.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return Lower(a) == Lower(b); });
  // Returns the offset just past the match, which is where the value begins, or npos.
  return it == text_.end() ? std::string::npos : static_cast<size_t>(it - text_.begin()) + needle.size();
}

// A value never runs into the file's last two characters (the closing line
// break), so a file without one loses the end of its last value.
std::string UpdateInfoText::ValueFrom(size_t start, bool braced) const {
  // Texts shorter than two characters yield no value at all.
  const size_t limit = text_.size() < 2 ? 0 : text_.size() - 2;
  if (start == std::string::npos || start >= limit) return {};
  size_t end = start;
  if (braced) {
    while (end < limit && text_[end] != '}') ++end;
  } else {
    while (end < limit && static_cast<unsigned char>(text_[end]) >= 32) ++end;
  }
  return text_.substr(start, end - start);
}

std::string UpdateInfoText::Value(std::string_view key) const {
  return ValueFrom(Find(std::string(key) + "="), false);
}

std::string UpdateInfoText::BracedValue(std::string_view key) const {
  return ValueFrom(Find(std::string(key) + "={"), true);
}

size_t UpdateInfoText::UrlKeyValue(const std::string& digits) const {
  auto it = urlKeys_.find(digits);
  return it == urlKeys_.end() ? std::string::npos : it->second;
}

std::vector<std::string> UpdateInfoText::FileEntries() const {
  std::vector<std::string> files;
  // The number sought next is one more than the entries found so far: with only "#url" found, the
  // loop asks for "#url2".
  for (const char* first : {"", "0"}) {
    std::string value = ValueFrom(UrlKeyValue(first), false);
    if (!value.empty()) files.push_back(std::move(value));
  }
  for (;;) {
    std::string value = ValueFrom(UrlKeyValue(std::to_string(files.size() + 1)), false);
    if (value.empty()) break;
    files.push_back(std::move(value));
  }
  return files;
}

TauUpgradeMethod UpdateInfoText::Method() const {
  const std::string value = Value("#method");
  // Only the first character counts; a missing or other value means self-upgrade.
  if (value.starts_with('1')) return TauUpgradeMethod::umUseExternalSetup;
  if (value.starts_with('2')) return TauUpgradeMethod::umRedirectToURL;
  return TauUpgradeMethod::umSelfUpgrade;
}

std::string UpdateInfoText::Sha256Of(size_t k) const {
  std::string value = Value("#sha256" + std::to_string(k));
  while (!value.empty() && value.back() == ' ') value.pop_back();
  if (value.size() != 64) return {};
  for (char& c : value) {
    c = Lower(c);
    // Upper-case digits are accepted and returned in lower case.
    if (!IsDigit(c) && (c < 'a' || c > 'f')) return {};
  }
  return value;
}

int CompareVersionNumbers(std::string_view remote, std::string_view local) {
  auto parts = [](std::string_view s) {
    std::string text(s);
    text += '.';
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t dot; out.size() < 4 && (dot = text.find('.', from)) != std::string::npos; from = dot + 1)
      out.push_back(text.substr(from, dot - from));
    while (out.size() < 4) out.push_back("0");
    return out;
  };
  const auto r = parts(remote), l = parts(local);
  for (size_t i = 0; i < 4; ++i) {
    int a = 0, b = 0;
    // An empty part also fails ToInt, so "1..2" falls back to comparing the whole strings byte by
    // byte.
    if (!ToInt(r[i], a) || !ToInt(l[i], b) || a == -1 || b == -1) {
      const int c = remote.compare(local);
      return c > 0 ? 1 : (c < 0 ? -1 : 0);
    }
    if (a != b) return a > b ? 1 : -1;
  }
  return 0;
}

CivilDate Today() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = platform::LocalTime(now);
  // tm_year counts from 1900 and tm_mon from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

CivilDate ParseVersionDate(std::string_view text, CivilDate fallback) {
  const size_t first = text.find('/');
  if (first == std::string_view::npos) return fallback;
  const size_t second = text.find('/', first + 1);
  if (second == std::string_view::npos) return fallback;
  int m = 0, d = 0, y = 0;
  if (!ToInt(text.substr(0, first), m) || !ToInt(text.substr(first + 1, second - first - 1), d) ||
      !ToInt(text.substr(second + 1), y) || !IsValidDate(y, m, d))
    return fallback;
  return {y, m, d};
}

std::string FormatVersionDate(CivilDate date) {
  char out[16];
  // Valid dates fit in ten characters, well within the buffer.
  std::snprintf(out, sizeof out, "%02d/%02d/%04d", date.month, date.day, date.year);
  return out;
}

bool IsNewerRelease(const UpdateInfoText& info, TauAutoUpgraderVersionControl control, std::string_view versionNumber,
                    std::string_view versionDate, CivilDate today) {
  if (control == TauAutoUpgraderVersionControl::byNumber)
    return CompareVersionNumbers(info.Value("#version"), versionNumber) > 0;
  // CivilDate compares year, then month, then day. When both dates are unreadable, both become
  // today, compare equal, and the release does not count as newer.
  return ParseVersionDate(info.Value("#date"), today) > ParseVersionDate(versionDate, today);
}

}  // namespace kestrum::upgrader
