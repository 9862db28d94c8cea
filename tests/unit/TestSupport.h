#pragma once
// Small helpers shared by the unit tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kestrum::test {

// The GBK working text of a UTF-8 literal, so fixtures can be written readably.
inline std::string G(std::string_view utf8) {
  return text::GbkFromUtf8(utf8);
}

inline std::string Utf16(std::string_view utf8, bool bom = true) {
  return (bom ? std::string("\xFF\xFE", 2) : std::string()) + text::Utf16LeFromGbk(G(utf8));
}

// A fresh folder below the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("kestrum-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A path as the upgrader keeps it, UTF-8 with "/" between folders, and back.
inline std::string Utf8Path(const std::filesystem::path& p) {
  const std::u8string text = p.generic_u8string();
  return {text.begin(), text.end()};
}
inline std::filesystem::path PathOfUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A local file as a picture address names it, UTF-8: behind "file:///"
// stands a Linux path without its leading "/", a Windows path with its drive.
inline std::string AddressPathOf(const std::filesystem::path& file) {
  const std::u8string text = file.u8string();
  const std::string path(text.begin(), text.end());
  return path.rfind('/', 0) == 0 ? path.substr(1) : path;
}
inline std::string FileUrl(const std::filesystem::path& file) { return "file:///" + AddressPathOf(file); }

inline void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets (or, with nullopt, unsets) an environment variable for the life of
// the object, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
#ifdef _WIN32
    ::_putenv_s(name_, value ? value->c_str() : "");  // an empty value removes it
#else
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
#endif
  }
  const char* name_;
  std::optional<std::string> old_;
};

// Whether taking a file's permissions away keeps us from reading it: not as
// root, and not on Windows, which has no permission bits to take.
inline bool ReadsEverything() {
#ifdef _WIN32
  return true;
#else
  return ::geteuid() == 0;
#endif
}

}  // namespace kestrum::test
