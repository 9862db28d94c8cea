#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "upgrader4/Replacement.h"

// The arguments as UTF-16 from the system (the ANSI ones lose what code page
// 936 cannot hold), handed on as UTF-8, a path with "/" between folders.
int main() {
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
