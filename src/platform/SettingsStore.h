#pragma once
// Our stand-in for the registry keys the program keeps its settings under:
// one small JSON file in the user's configuration folder, one object per key
// ("HKEY_LOCAL_MACHINE\software\kestrum\kestrummove", "HKEY_CURRENT_USER\MyApp"),
// values typed by their JSON type (a string is text, a number is a number).
// It holds a password in clear, so the file is the owner's alone (0600, its
// folder 0700). Every call reads the file afresh; writes replace it atomically,
// on one line.
//
// The file is never read or written through a symbolic link and never waited
// for (a pipe in its place): such a file is an error of every call. A file
// that is not a store of ours (not JSON, nested deeper than any store, far
// too large) is renamed to "<name>.damaged-<time>" beside it by the call that
// finds it, which then reports it; the next call starts afresh.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrum::platform {

// The registry's error texts: "Failed to create key %s", "Failed to set data
// for '%s'", "Failed to get data for '%s'", "Invalid data type for '%s'",
// each followed by the file's path and the reason in brackets.
class SettingsError : public std::runtime_error {
 public:
  explicit SettingsError(const std::string& what, std::string keptAside = {})
      : std::runtime_error(what), keptAside_(std::move(keptAside)) {}
  // Where a damaged file was put aside; empty when none was.
  const std::string& KeptAside() const { return keptAside_; }

 private:
  std::string keptAside_;
};

// On Windows the default store (DefaultPath) is the registry, under
// HKEY_CURRENT_USER (see RegistrySettings); any other file stays a file.
class SettingsStore {
 public:
  // Tests and the GUI tests pass a file of their own.
  explicit SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

  // $XDG_CONFIG_HOME/kestrum/kestrummove.conf, or ~/.config/kestrum/kestrummove.conf
  // when that is unset or not an absolute path.
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& path() const { return file_; }

  // Stores GBK text under the value name of the key (a path below
  // HKEY_LOCAL_MACHINE), creating the key when it is missing. Throws
  // SettingsError, and writes nothing when the file was damaged. When the key
  // was created but still cannot be opened, nothing is written and nothing is
  // reported.
  void WriteSetting(std::string_view keyPath, std::string_view valueName, std::string_view text) const;

  // The value's text up to its first NUL; empty text when the key cannot be
  // opened for full access (missing, or a store we cannot write) or the value
  // is missing. Throws SettingsError when the value is not text, or the file
  // is unusable or damaged.
  std::string ReadSetting(std::string_view keyPath, std::string_view valueName) const;

 private:
  std::filesystem::path file_;
};

}  // namespace kestrum::platform
