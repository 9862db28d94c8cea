#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "cli/Password.h"
#include "platform/Console.h"

namespace kestrum::cli {

// The console in line mode without echo; Ctrl-C arrives as a character
// rather than an event, so the console never stays silent after it.
std::optional<std::string> AskPassword(const std::string& user) {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (!::GetConsoleMode(in, &saved)) return std::nullopt;
  if (!::SetConsoleMode(in, (saved | ENABLE_LINE_INPUT) & ~(ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT)))
    return std::nullopt;
  platform::Print(stderr, "password for %s: ", user.c_str());
  std::fflush(stderr);
  std::wstring line;
  bool ended = false, interrupted = false;
  wchar_t c = 0;
  for (DWORD n = 0; ::ReadConsoleW(in, &c, 1, &n, nullptr) && n == 1;) {
    ended = c == L'\n';
    interrupted = c == 3;
    if (ended || interrupted) break;
    line.push_back(c);
  }
  ::SetConsoleMode(in, saved);
  std::fputc('\n', stderr);
  if (interrupted || (!ended && line.empty())) return std::nullopt;
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  return std::filesystem::path(line).string();  // UTF-8, as on Linux
}

}  // namespace kestrum::cli
