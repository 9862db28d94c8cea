#pragma once
// The upgrader's support routines: where the program lives, the folders the
// update info file's path macros name, URL splitting, HTTP dates, a
// name=value list, file attributes and times, the online test. Each reports
// failure by its result and never throws, except TauStringList's duplicate
// error.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UiDispatcher.h"

namespace kestrum::upgrader {

// The framework's date-time: days since 1899-12-30, the time as the fraction;
// 0 means "no date".
using TDateTime = double;
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Full path of the running program file, and its folder with a trailing "/".
std::string ExeName();
std::string AppFolder();
// $TMPDIR (or /tmp) with a trailing "/"; AppFolder when that folder is missing.
std::string TempFolder();

// The counterparts of the system's own folders: /usr/share/ and /usr/lib/.
std::string WindowsFolder();
std::string SystemFolder();

// The path macro of index 0..11 (see docs/architecture.md), or "" for others.
std::string SpecialFolder(int index);
// Replaces every path macro (letter case ignored) by its folder. With
// `absolute`, a result longer than two characters that is not an absolute
// path gets AppFolder put in front.
std::string ExpandPathMacros(std::string text, bool absolute);

// Where a file entry's local part may be written: below the program's folder,
// or below the folder of the macro the part begins with. Backslashes are
// separators. Refused, with the reason: "..", an absolute path no macro
// names, a drive letter, a macro anywhere but at the start, and a link at the
// target or on the way to it.
struct LocalTarget {
  std::string path;     // absolute; empty when refused
  std::string refusal;  // why, when refused
};
// checkLinks false: the words only, without looking at the disk (the check of
// a long list on the UI thread; the run looks again before each file).
LocalTarget ResolveLocalPath(const std::string& local, const std::string& appFolder, bool checkLinks = true);

// Creates every folder on the way to the file's folder; errors are ignored.
void CreateDirectories(const std::string& fileName);
bool DirectoryExists(const std::string& path);

struct UrlParts {
  bool ok = false;
  std::string scheme, host;
  int port = 0;
  std::string user, password, path;
  std::string extra;  // "?query" and "#fragment" as they follow the path
};
// "http://" is put in front when the URL has no "://"; escapes are decoded.
// A part longer than its limit (32, 256, 128, 128, 2048, 2048) fails.
UrlParts SplitURL(const std::string& url);
// The text after the last "/", "\" or ":".
std::string LastURLElement(const std::string& url);

// The three HTTP/1.1 date forms and numeric zone offsets; the result is local
// time, 0 when the text cannot be read.
TDateTime ParseHTTPDate(std::string_view text);

// name=value lines with a bounded count.
class TauStringList {
 public:
  enum class Duplicates { dupIgnore, dupAccept, dupError };

  std::string Separator = "=";
  bool LastSeparator = false;  // split at the last separator instead of the first
  int MaxCount = 2147483647;
  bool Sorted = false;
  Duplicates DuplicateMode = Duplicates::dupIgnore;

  // Returns the index of the entry, or -1 when nothing was added.
  int Add(const std::string& entry);
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
  void Clear() { items_.clear(); }
  std::string Name(int i) const;
  std::string Value(int i) const;
  void SetValue(int i, const std::string& value);
  // Writes each non-empty value and CR LF; no file is created when there is none.
  bool SaveValues(const std::string& fileName) const;

 private:
  size_t SeparatorAt(const std::string& entry) const;
  std::vector<std::string> items_;
};

enum TauFileAttribute : unsigned {
  atrReadOnly = 0x1,
  atrHidden = 0x2,
  atrSystem = 0x4,
  atrArchive = 0x20,
  atrTemporary = 0x100,
  atrOffline = 0x1000,
};
using TauFileAttributes = unsigned;  // a set of TauFileAttribute bits

// The read-only bit is the file's write permission; the whole set is also kept
// in the extended attribute "user.kestrum.attributes" where the file system
// has them.
bool SetFileAttributes(const std::string& fileName, TauFileAttributes attributes);
TauFileAttributes GetFileAttributes(const std::string& fileName);

// Each value other than -1 replaces that time (local time). Linux keeps no
// settable creation time, so `created` is ignored.
bool SetFileTimes(const std::string& fileName, TDateTime created, TDateTime accessed, TDateTime written);
TDateTime FileWriteTime(const std::string& fileName);
// -1 when the file cannot be opened.
int64_t FileSize(const std::string& fileName);

// Writes an embedded blob to the stream; false when it is empty or there is
// no stream.
bool WriteResource(std::string_view blob, std::ostream* stream);

// One network interface as the online test sees it.
struct NetInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::string address;  // numeric form, "" when it has none
};
std::vector<NetInterface> NetInterfaces();
// Online when an interface other than loopback is up with an address that is
// neither loopback nor link-local.
bool IsOnline(const std::vector<NetInterface>& interfaces);
bool IsOnline();

// Opens a web page: with useBrowser through $BROWSER when it is set, else
// (and always without useBrowser) through the desktop's opener.
bool OpenURL(std::string url, bool useBrowser);

// A manual-reset event a UI-thread wait can end on.
class TauEvent {
 public:
  void Set() { set_.store(true); }
  bool IsSet() const { return set_.load(); }

 private:
  std::atomic<bool> set_{false};
};
// On the UI thread: puts a fresh event in `slot` and keeps the UI thread
// serving until it is set, `timeout` passes (0: no limit) or `stop` holds;
// the slot is emptied afterwards. True when the event was set.
bool WaitForEvent(platform::UiDispatcher& ui, std::shared_ptr<TauEvent>& slot, std::chrono::milliseconds timeout,
                  const std::function<bool()>& stop = {});
// Setting an empty slot does nothing.
void SetEvent(const std::shared_ptr<TauEvent>& slot);

}  // namespace kestrum::upgrader
