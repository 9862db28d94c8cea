/*
 * Supplies the upgrader's system-neutral helpers. Date-times are counted in days from 1899-12-30
 * and converted to and from Unix seconds. The helpers also expand folder macros in entry paths,
 * confine such paths below their folder, split URLs through libcurl's URL API and parse HTTP
 * dates. Beyond that they keep a bounded name/value string list, detect being online, open URLs,
 * close the application and wait for events on the UI dispatcher. The path helpers share kMacros,
 * whose index is the SpecialFolder number. ParseHTTPDate builds a universal instant with
 * DaysFromCivil and turns it local, and WaitForEvent publishes a fresh event in a slot that
 * SetEvent can set while the dispatcher runs.
 */
#include "upgrader/UpgraderUtils.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "platform/OpenUrl.h"
#include "platform/SystemFile.h"
#include "platform/Win32NameClashes.h"  // after curl.h, which may read windows.h
#include "upgrader/UpgraderSystem.h"
#include "upgrader4/ReplacementSystem.h"

namespace kestrum::upgrader {
namespace fs = std::filesystem;

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Days from 1899-12-30 (date-time 0) to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// At most 9 digits, so value × 10 cannot overflow an int. Signs, spaces and an empty field are all
// rejected.
bool ReadNumber(std::string_view field, int& out) {
  if (field.empty() || field.size() > 9) return false;
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

// Compares case-insensitively and gives 1..12, or 0 when the field is no month name.
int MonthOf(std::string_view field) {
  static constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string upper = Upper(field);
  for (size_t i = 0; i < kMonths.size(); ++i)
    if (upper == kMonths[i]) return static_cast<int>(i) + 1;
  return 0;
}

// Cuts the text at the first `sep`: returns the part before it and leaves the
// rest, trimmed on the left, in `text`.
std::string_view CutField(std::string_view& text, char sep) {
  const size_t at = text.find(sep);
  std::string_view field = text.substr(0, at);
  // Without a separator the text becomes empty, so any further cut yields empty fields.
  text = at == std::string_view::npos ? std::string_view() : TrimLeft(text.substr(at + 1));
  return field;
}

bool ValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // For example 1900-02-29 is refused (divisible by 100 but not by 400), while 2000-02-29 is
  // accepted.
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end of the year. Trace for
  // 2000-03-01: era 5, yoe 0, doy 0, giving 5 × 146097 − 719468 = 11017 days; 1970-01-01 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t ToUnixSeconds(TDateTime value) {
  // Rounding to the nearest second keeps floating-point error in the day fraction from losing a
  // second; for example 25569.5 gives 43200.
  return static_cast<int64_t>(std::llround((value - kUnixEpochDays) * kSecondsPerDay));
}

}  // namespace

TDateTime LocalFromUniversal(int64_t seconds) {
  const tm local = platform::LocalTime(static_cast<time_t>(seconds));
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec);
}

int64_t UniversalFromLocal(TDateTime value) {
  // The local date-time's fields are laid out as broken-down time without any offset; mktime then
  // reads them as local time, and tm_isdst = −1 lets it decide whether daylight saving applies.
  tm fields = platform::UtcTime(static_cast<time_t>(ToUnixSeconds(value)));
  fields.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&fields));
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // For example 1970-01-02 at 12:00 gives 25569 + 1 + 0.5 = 25570.5.
  return kUnixEpochDays + static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
}

std::string AppFolder() {
  const std::string exe = ExeName();
  const size_t slash = exe.rfind('/');
  // The result keeps its trailing "/", so file names can be appended directly; a name with no
  // folder gives "./".
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

namespace {
constexpr std::array<std::string_view, 12> kMacros = {"%CURRENT%", "%DESKTOP%",      "%MYDOCUMENTS%", "%MYPICTURES%",
                                                      "%APPDATA%", "%PROGRAMFILES%", "%WINDOWS%",     "%SYSTEM%",
                                                      "%TEMP%",    "%HELP%",         "%MEDIA%",       "%CURSORS%"};
}  // namespace

// The index is the position in kMacros: 0 (%CURRENT%) is the program's folder, and 6, 7 and 8 are
// the Windows, system and temp folders.
std::string SpecialFolder(int index) {
  switch (index) {
    case 0:
      return AppFolder();
    case 6:
      return WindowsFolder();
    case 7:
      return SystemFolder();
    case 8:
      return TempFolder();
    default:
      return PerSystemMacroFolder(index);
  }
}

void CreateDirectories(const std::string& fileName) {
  const size_t last = fileName.rfind('/');
  if (last == std::string::npos) return;
  // The search starts at 1, so a leading root "/" is never made. Prefixes are made outermost
  // first, and the part after the last "/" is taken as a file name; "/a/b/c.txt" makes "/a/" and
  // then "/a/b/".
  for (size_t at = fileName.find('/', 1); at != std::string::npos && at <= last; at = fileName.find('/', at + 1))
    MakeFolder(fileName.substr(0, at + 1));
}

std::string ExpandPathMacros(std::string text, bool absolute) {
  for (size_t i = 0; i < kMacros.size(); ++i) {
    const std::string_view macro = kMacros[i];
    size_t at = 0;
    std::string folder;
    bool looked = false;
    // The text is uppercased again on every pass because replace changes it, so matching stays
    // case-insensitive. at then moves past the inserted folder, so that folder is not searched
    // again for the same macro.
    while ((at = Upper(text).find(macro, at)) != std::string::npos) {
      // The folder is looked up at most once per macro, and only when the macro occurs.
      if (!looked) folder = SpecialFolder(static_cast<int>(i)), looked = true;
      // The folder ends in "/" and the macro is usually followed by one.
      size_t length = macro.size();
      // Swallowing the separator avoids a doubled slash: "%TEMP%\x.txt" with the folder "/tmp/"
      // gives "/tmp/x.txt".
      if (at + length < text.size() && (text[at + length] == '/' || text[at + length] == '\\')) ++length;
      text.replace(at, length, folder);
      at += folder.size();
    }
  }
  // Entries are written on Windows: every backslash is a separator.
  std::replace(text.begin(), text.end(), '\\', '/');
  // Text of two characters or fewer is left as it is.
  if (absolute && text.size() > 2 && !replacement::sys::IsAbsolutePath(text)) text = AppFolder() + text;
  return text;
}

LocalTarget ResolveLocalPath(const std::string& local, const std::string& appFolder, bool checkLinks) {
  const auto refuse = [](const std::string& why) { return LocalTarget{{}, why}; };
  // Entries are written on Windows: every backslash is a separator.
  std::string rest = local;
  std::replace(rest.begin(), rest.end(), '\\', '/');
  std::string base = appFolder;
  bool named = false;
  const std::string head = Upper(rest.substr(0, 16));  // the longest macro fits
  for (size_t i = 0; i < kMacros.size() && !named; ++i) {
    if (head.rfind(kMacros[i], 0) != 0) continue;
    named = true;
    // %CURRENT% uses the caller's appFolder rather than looking the folder up again.
    base = i == 0 ? appFolder : SpecialFolder(static_cast<int>(i));
    rest.erase(0, kMacros[i].size());
  }
  // An absolute base ending in "/" makes every appended part land below it.
  if (!replacement::sys::IsAbsolutePath(base) || base.back() != '/') return refuse("the folder it names is not known");
  if (rest.find('%') != std::string::npos) {
    const std::string upper = Upper(rest);
    for (const auto macro : kMacros)
      if (upper.find(macro) != std::string::npos) return refuse("a folder macro may only begin the path");
  }
  if (rest.size() >= 2 && rest[1] == ':') return refuse("it names a drive");
  // After a macro a leading "/" is harmless, because empty parts are dropped: "%TEMP%/x" gives the
  // base plus "x".
  if (!named && !rest.empty() && rest.front() == '/') return refuse("it is an absolute path");
  std::vector<std::string> parts;
  // from may reach rest.size(), so the last part is examined even when it is empty. Empty and "."
  // parts are dropped, so "a//./b" gives a and b.
  for (size_t from = 0; from <= rest.size();) {
    size_t end = rest.find('/', from);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(from, end - from);
    if (part == "..") return refuse("\"..\" would leave its folder");
    if (!part.empty() && part != ".") parts.push_back(part);
    from = end + 1;
  }
  if (parts.empty()) return refuse("it names no file");
  // A link below the folder could point anywhere; it is never followed.
  std::string path = base;
  // Every prefix is checked, so a link at any level is refused, not just one at the file itself.
  for (size_t i = 0; i < parts.size(); ++i) {
    path += parts[i];
    // Any reparse point on Windows, where symlink_status sees none.
    if (checkLinks && platform::IsLink(platform::PathFromUtf8(path)))
      return refuse("a link is in the way: " + path);
    if (i + 1 < parts.size()) path += '/';
  }
  // A link the system does not show as one (Wine's links to files) is found
  // out where the name really leads.
  if (checkLinks) {
    const std::filesystem::path lies = platform::FinalPath(platform::PathFromUtf8(path));
    const std::filesystem::path folder = platform::FinalPath(platform::PathFromUtf8(base));
    // When either final path comes back empty, this check is skipped.
    if (!lies.empty() && !folder.empty() && !platform::LiesBelow(lies, folder))
      return refuse("a link is in the way: " + path);
  }
  return {path, {}};
}

UrlParts SplitURL(const std::string& url) {
  UrlParts parts;
  const std::string full = url.find("://") == std::string::npos ? "http://" + url : url;
  CURLU* handle = curl_url();
  if (!handle) return parts;
  // Each part is URL-decoded unless flags say otherwise. A part curl cannot give leaves its output
  // empty, and a value longer than its limit returns false, which stops the && chain.
  auto get = [handle](CURLUPart part, std::string& out, size_t limit, unsigned flags = CURLU_URLDECODE) {
    char* value = nullptr;
    const CURLUcode code = curl_url_get(handle, part, &value, flags);
    if (code == CURLUE_OK && value) out = value;
    curl_free(value);
    return out.size() <= limit;
  };
  // CURLU_PATH_AS_IS keeps "." and ".." segments as written, and CURLU_NON_SUPPORT_SCHEME accepts
  // schemes libcurl itself cannot fetch.
  bool ok = curl_url_set(handle, CURLUPART_URL, full.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) == CURLUE_OK;
  std::string port, query, fragment;
  ok = ok && get(CURLUPART_SCHEME, parts.scheme, 32, 0) && get(CURLUPART_HOST, parts.host, 256) &&
       get(CURLUPART_USER, parts.user, 128) && get(CURLUPART_PASSWORD, parts.password, 128) &&
       get(CURLUPART_PATH, parts.path, 2048) && get(CURLUPART_QUERY, query, 2048) &&
       get(CURLUPART_FRAGMENT, fragment, 2048) && get(CURLUPART_PORT, port, 8, CURLU_DEFAULT_PORT);
  curl_url_cleanup(handle);
  // Any failure discards everything read so far.
  if (!ok) return UrlParts{};
  if (!query.empty()) parts.extra = "?" + query;
  if (!fragment.empty()) parts.extra += "#" + fragment;
  if (!port.empty()) parts.port = std::atoi(port.c_str());
  // The query and fragment passed their limits one by one, but together they can reach about 4098
  // characters, so the joined text is checked again.
  if (parts.extra.size() > 2048) return UrlParts{};
  parts.ok = true;
  return parts;
}

std::string LastURLElement(const std::string& url) {
  const size_t at = url.find_last_of("/\\:");
  return at == std::string::npos ? url : url.substr(at + 1);
}

// Reads RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") and
// asctime ("Sun Nov  6 08:49:37 1994") dates. It returns 0 when the month, year, clock or date is
// not valid.
TDateTime ParseHTTPDate(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return 0;
  static constexpr std::array<std::string_view, 7> kDays = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  if (text.size() >= 3 && std::find(kDays.begin(), kDays.end(), Upper(text.substr(0, 3))) != kDays.end()) {
    const size_t space = text.find(' ');
    text = space == std::string_view::npos ? std::string_view() : TrimLeft(text.substr(space));
  }
  const size_t firstSpace = text.find(' ');
  const size_t dash = text.find('-', 1);
  // A dash before the first space marks the RFC 850 form, whose date fields are split on "-".
  const char sep = dash != std::string_view::npos && dash < firstSpace ? '-' : ' ';

  int day = 1, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  const std::string_view first = CutField(text, sep);
  if (const int m = MonthOf(first)) {
    month = m;
    if (!ReadNumber(CutField(text, sep), day)) day = 1;
  } else {
    if (!ReadNumber(first, day)) day = 1;
    month = MonthOf(CutField(text, sep));
    if (month == 0) return 0;
  }
  std::string_view timeText;
  const std::string_view next = CutField(text, ' ');
  // A number here is the year, as in RFC 1123 and RFC 850. Otherwise this field is asctime's clock
  // and the year is the last field.
  if (ReadNumber(next, year)) {
    timeText = text;
    text = {};
  } else {
    timeText = next;
    if (!ReadNumber(Trim(text), year)) return 0;
    text = {};
  }
  // Two-digit years below 80 fall in the 2000s and the rest in the 1900s: "94" gives 1994 and "05"
  // gives 2005.
  if (year < 80)
    year += 2000;
  else if (year < 100)
    year += 1900;
  std::string_view rest;
  if (timeText.find(':') != std::string_view::npos) {
    const size_t space = timeText.find(' ');
    rest = space == std::string_view::npos ? std::string_view() : TrimLeft(timeText.substr(space));
    std::string_view clock = timeText.substr(0, space);
    int* parts[] = {&hour, &minute, &second};
    for (int* part : parts) {
      if (clock.empty()) break;
      const std::string_view field = CutField(clock, ':');
      if (!field.empty() && !ReadNumber(field, *part)) return 0;
    }
    if (hour > 23 || minute > 59 || second > 59) return 0;
  } else {
    rest = timeText;
  }
  if (!ValidDate(year, month, day)) return 0;

  int offsetMinutes = 0;
  // A zone such as "+0200" subtracts 120 minutes. Names like "GMT" do not fit the pattern and
  // leave the offset at 0; size > 4 makes sure substr yields five characters.
  if (rest.size() > 4) {
    const std::string_view zone = rest.substr(0, 5);
    int hours = 0, minutes = 0;
    if ((zone[0] == '+' || zone[0] == '-') && ReadNumber(zone.substr(1, 2), hours) &&
        ReadNumber(zone.substr(3, 2), minutes))
      offsetMinutes = (hours * 60 + minutes) * (zone[0] == '-' ? -1 : 1);
  }
  const int64_t universal = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                            hour * 3600 + minute * 60 + second - offsetMinutes * 60;
  return LocalFromUniversal(universal);
}

// An empty Separator means no entry has a name/value split. LastSeparator splits at the last
// occurrence instead of the first.
size_t TauStringList::SeparatorAt(const std::string& entry) const {
  if (Separator.empty()) return std::string::npos;
  return LastSeparator ? entry.rfind(Separator) : entry.find(Separator);
}

int TauStringList::Add(const std::string& entry) {
  // A MaxCount of 0 or less refuses every entry.
  if (MaxCount <= 0) return -1;
  auto at = items_.end();
  if (Sorted) {
    at = std::lower_bound(items_.begin(), items_.end(), entry);
    if (at != items_.end() && *at == entry) {
      // Any other duplicate mode inserts the new entry just before the equal one.
      if (DuplicateMode == Duplicates::dupIgnore) return static_cast<int>(at - items_.begin());
      if (DuplicateMode == Duplicates::dupError) throw std::runtime_error("String list does not allow duplicates");
    }
  }
  // A full list drops its first entry. The insert position moves back one with it, so for an
  // unsorted list with MaxCount 3 holding a, b, c, adding d leaves b, c, d and returns 2.
  if (Count() >= MaxCount) {
    const bool shifts = at != items_.begin();
    items_.erase(items_.begin());
    if (shifts) --at;
  }
  return static_cast<int>(items_.insert(at, entry) - items_.begin());
}

std::string TauStringList::Name(int i) const {
  const std::string& entry = (*this)[i];
  const size_t at = SeparatorAt(entry);
  return at == std::string::npos ? entry : entry.substr(0, at);
}

std::string TauStringList::Value(int i) const {
  const std::string& entry = (*this)[i];
  const size_t at = SeparatorAt(entry);
  // With Separator "=", the entry "a=b=c" gives "b=c", or "c" with LastSeparator.
  return at == std::string::npos ? std::string() : entry.substr(at + Separator.size());
}

void TauStringList::SetValue(int i, const std::string& value) {
  std::string& entry = items_.at(static_cast<size_t>(i));
  const size_t at = SeparatorAt(entry);
  // An entry without the separator keeps its text; at() throws for an index outside the list.
  if (at != std::string::npos) entry = entry.substr(0, at) + Separator + value;
}

bool TauStringList::SaveValues(const std::string& fileName) const {
  std::ofstream out;
  for (int i = 0; i < Count(); ++i) {
    const std::string value = Value(i);
    if (value.empty()) continue;
    // The file is opened only at the first non-empty value, so with none it is neither created nor
    // emptied, and the result is true. Lines end in "\r\n" on every system.
    if (!out.is_open()) {
      out.open(platform::PathFromUtf8(fileName), std::ios::binary | std::ios::trunc);
      if (!out) return false;
    }
    out << value << "\r\n";
  }
  return !out.is_open() || static_cast<bool>(out.flush());
}

bool WriteResource(std::string_view blob, std::ostream* stream) {
  // An empty blob or a null stream writes nothing and gives false.
  if (blob.empty() || !stream) return false;
  stream->write(blob.data(), static_cast<std::streamsize>(blob.size()));
  return static_cast<bool>(*stream);
}

bool IsOnline(const std::vector<NetInterface>& interfaces) {
  for (const NetInterface& i : interfaces) {
    if (!i.up || i.loopback || i.address.empty()) continue;
    const std::string lower = Upper(i.address);
    // Skips loopback and link-local addresses. The comparison runs on uppercase text, so "fe80:"
    // matches too; the first interface that remains counts as online.
    if (lower.rfind("127.", 0) == 0 || lower == "::1" || lower.rfind("169.254.", 0) == 0 ||
        lower.rfind("FE80:", 0) == 0)
      continue;
    return true;
  }
  return false;
}

bool IsOnline() {
  return IsOnline(NetInterfaces());
}

bool OpenURL(std::string url, bool useBrowser) {
  if (url.find("://") == std::string::npos) url = "http://" + url;
  if (useBrowser) {
    // $BROWSER may list several programs separated by ":"; the first wins.
    const std::string browsers = Env("BROWSER");
    const std::string browser = browsers.substr(0, browsers.find(':'));
    // When the browser from $BROWSER is unset or fails, the system's default opener is tried.
    if (!browser.empty() && platform::OpenUrl(url, browser)) return true;
  }
  return platform::OpenUrl(url);
}

namespace {
std::function<void()>& ApplicationCloser() {
  static std::function<void()> closer;
  return closer;
}
}  // namespace

void SetApplicationCloser(std::function<void()> closer) {
  ApplicationCloser() = std::move(closer);
}

void CloseApplication() {
  // A copy: the closer may take the window, and its registration, with it.
  const std::function<void()> closer = ApplicationCloser();
  // With no closer registered, the process exits with status 0.
  if (!closer) std::exit(0);
  closer();
}

bool WaitForEvent(platform::UiDispatcher& ui, std::shared_ptr<TauEvent>& slot, std::chrono::milliseconds timeout,
                  const std::function<bool()>& stop) {
  // Each wait gets a new event. Publishing it in slot lets SetEvent, called from code the
  // dispatcher runs inside RunUntil, reach this wait; the shared pointer keeps the event alive for
  // any holder of a copy.
  auto event = std::make_shared<TauEvent>();
  slot = event;
  ui.RunUntil([&] { return event->IsSet() || (stop && stop()); }, timeout);
  // Clearing the slot makes a later SetEvent do nothing. The result is false when the wait ended
  // by timeout or by stop.
  slot.reset();
  return event->IsSet();
}

void SetEvent(const std::shared_ptr<TauEvent>& slot) {
  // An empty slot, with no wait pending, is ignored.
  if (slot) slot->Set();
}

}  // namespace kestrum::upgrader
