#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "upgrader4/Replacement.h"
#include "upgrader4/WindowsText.h"

namespace {

// A window program (no console window stays up while it waits, and none can
// be closed half-way through the swap), so what it has to say goes to a log
// in its private temporary folder; a log grown large starts again.
void LogToFile() {
  const std::string folder = kestrum::replacement::PrivateTempFolder(nullptr);
  if (folder.empty()) return;
  const std::wstring log = kestrum::replacement::sys::Wide(folder + "upgrader4.log");
  WIN32_FILE_ATTRIBUTE_DATA seen{};
  const bool large = ::GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &seen) &&
                     (seen.nFileSizeHigh != 0 || seen.nFileSizeLow > 1024 * 1024);
  if (!::_wfreopen(log.c_str(), large ? L"wb" : L"ab", stderr)) return;
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  const std::time_t now = std::time(nullptr);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  std::fprintf(stderr, "%s upgrader4 %lu\n", stamp, ::GetCurrentProcessId());
}

}  // namespace

// The arguments as UTF-16 from the system (the ANSI ones lose what code page
// 936 cannot hold), handed on as UTF-8, a path with "/" between folders.
int main() {
  LogToFile();
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; wide && i < count; ++i) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    arg.pop_back();
    const bool path = arg.size() >= 3 && (arg[1] == ':' || (arg[0] == '\\' && arg[1] == '\\'));
    if (path) std::replace(arg.begin(), arg.end(), '\\', '/');
    args.push_back(std::move(arg));
  }
  ::LocalFree(wide);
  return kestrum::replacement::RunReplacement(args);
}
