#pragma once
// Reading the update info file the maker publishes, and comparing versions.
// The file is not read line by line: each key is looked up as a substring of
// the whole text, without regard to ASCII case.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrum::upgrader {

enum class TauUpgradeMethod { umSelfUpgrade, umUseExternalSetup, umRedirectToURL };
enum class TauAutoUpgraderVersionControl { byDate, byNumber };

class UpdateInfoText {
 public:
  explicit UpdateInfoText(std::string text);

  // The plain value of `key`: after the first "key=", up to the first control
  // character. Empty when the key is missing.
  std::string Value(std::string_view key) const;
  // The braced value: after the first "key={", up to the first "}".
  std::string BracedValue(std::string_view key) const;

  // "#url", "#url0", then "#url" + n+1, n+2, ... up to the first missing or
  // empty one.
  std::vector<std::string> FileEntries() const;
  TauUpgradeMethod Method() const;
  // The hex SHA-256 of the k-th file entry (from 1), lower case; empty when
  // the key is missing or is not 64 hex digits.
  std::string Sha256Of(size_t k) const;

  const std::string& Text() const { return text_; }

 private:
  size_t Find(std::string_view needle) const;
  std::string ValueFrom(size_t start, bool braced) const;
  size_t UrlKeyValue(const std::string& digits) const;

  std::string text_;
  // Where the value of each "#url<digits>=" begins, first occurrence only. One
  // pass finds them all, so thousands of entries cost no more than one search.
  std::unordered_map<std::string, size_t> urlKeys_;
};

// Number comparison: >0 when remote is newer, 0 equal, <0 older. Four parts
// at the dots as integers; a part that is no integer (or is -1) makes it a
// byte comparison of the whole strings.
int CompareVersionNumbers(std::string_view remote, std::string_view local);

struct CivilDate {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const CivilDate&) const = default;
};
// Today in local time.
CivilDate Today();
// Month "/" day "/" year; `fallback` when the text is no valid date.
CivilDate ParseVersionDate(std::string_view text, CivilDate fallback);
// "MM/DD/YYYY" with "/" whatever the locale.
std::string FormatVersionDate(CivilDate date);

bool IsNewerRelease(const UpdateInfoText& info, TauAutoUpgraderVersionControl control, std::string_view versionNumber,
                    std::string_view versionDate, CivilDate today);

}  // namespace kestrum::upgrader
