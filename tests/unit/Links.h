#pragma once
// Symbolic links for the link tests, on every system they run on. Wine says
// yes to CreateSymbolicLinkW and makes none, so under Wine the link is made
// on the Linux side (Wine starts Linux programs too); Wine then shows it the
// way Windows shows a link it does not know: a folder's as a reparse point,
// a file's only through its final path. Wine also deletes what a link points
// to rather than the link, and the C++ library's removal of a folder can
// loop on such links there, so the links go again from the Linux side.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrum::test {

#ifdef _WIN32
// Under Wine, the Linux path of a Windows one (also of a name not made yet);
// empty on Windows itself.
inline std::string WineUnixPath(const std::filesystem::path& p) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return {};
  char* unixPath = toUnix(std::filesystem::absolute(p).c_str());
  if (!unixPath) return {};
  std::string out(unixPath);
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  // Drive C: as the folder it stands for: Wine lists no link to a file whose
  // target goes through the drive's own link.
  const std::string drive = "/dosdevices/c:/";
  if (const size_t at = out.find(drive); at != std::string::npos) out.replace(at, drive.size(), "/drive_c/");
  return out;
}

inline bool RunsUnderWine() { return !WineUnixPath(std::filesystem::temp_directory_path()).empty(); }

// Runs a Linux program of /bin under Wine and waits until it is done. Wine
// does not wait for Linux programs, so the shell that runs it leaves a
// marker file when it is.
inline void RunLinuxTool(const char* tool, const std::vector<std::string>& arguments) {
  const std::filesystem::path marker =
      std::filesystem::temp_directory_path() / ("kestrum-linux-tool-" + std::to_string(::GetCurrentProcessId()));
  ::DeleteFileW(marker.c_str());
  std::vector<std::string> all = {"-c", "m=$1; shift; \"$@\"; : >\"$m\"", "sh", WineUnixPath(marker), tool};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // Each argument quoted as Windows programs read a command line.
  std::wstring command = L"\"Z:\\bin\\sh\"";
  for (const std::string& a : all) {
    command += L" \"";
    for (const wchar_t c : std::filesystem::path(std::u8string(a.begin(), a.end())).wstring()) {
      if (c == L'"') command += L'\\';
      command += c;
    }
    command += L'"';
  }
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &process))
    throw std::runtime_error(std::string("cannot start /bin/") + tool);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  for (int i = 0; i < 1000 && ::GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(10);
  if (!::DeleteFileW(marker.c_str())) throw std::runtime_error(std::string("/bin/") + tool + " did not finish");
}
#endif

// Symbolic links made for one test, removed (the links, never what they
// point to) when it goes; declare it after the folder they are made in.
class Links {
 public:
  Links() = default;
  Links(const Links&) = delete;
  Links& operator=(const Links&) = delete;
  ~Links() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) Remove(*it);
  }

  // A link at `at` to `to`, which is relative to the link's folder unless
  // absolute. Throws when the system makes none for this user (Windows
  // without developer mode).
  void Make(const std::filesystem::path& to, const std::filesystem::path& at) {
#ifdef _WIN32
    if (const std::string unixAt = WineUnixPath(at); !unixAt.empty()) {
      const std::u8string target = to.is_absolute() ? std::filesystem::path(WineUnixPath(to)).generic_u8string()
                                                    : to.generic_u8string();
      RunLinuxTool("ln", {"-s", std::string(target.begin(), target.end()), unixAt});
    } else {
      std::error_code ec;
      const bool folder = std::filesystem::is_directory(to.is_absolute() ? to : at.parent_path() / to, ec);
      const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
      if (!::CreateSymbolicLinkW(at.c_str(), std::filesystem::path(to).make_preferred().c_str(), flags))
        throw std::runtime_error("cannot make the link " + at.string());
    }
#else
    std::filesystem::create_symlink(to, at);
#endif
    made_.push_back(at);
  }

 private:
  static void Remove(const std::filesystem::path& at) {
#ifdef _WIN32
    if (const std::string unixAt = WineUnixPath(at); !unixAt.empty()) {
      RunLinuxTool("rm", {"-f", unixAt});
      return;
    }
    if (!::RemoveDirectoryW(at.c_str())) ::DeleteFileW(at.c_str());  // the link itself, on Windows
#else
    std::error_code ec;
    std::filesystem::remove(at, ec);
#endif
  }

  std::vector<std::filesystem::path> made_;
};

}  // namespace kestrum::test
