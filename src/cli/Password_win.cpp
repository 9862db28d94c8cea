#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "cli/Password.h"
#include "platform/Console.h"

namespace kestrum::cli {
namespace {

// Where the console still sends Ctrl-C as an event (Wine hands the
// terminal's interrupt on as one), it comes back as the character the read
// ends on.
BOOL WINAPI AsCharacter(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  INPUT_RECORD key{};
  key.EventType = KEY_EVENT;
  key.Event.KeyEvent.bKeyDown = TRUE;
  key.Event.KeyEvent.wRepeatCount = 1;
  key.Event.KeyEvent.uChar.UnicodeChar = 3;
  DWORD written = 0;
  ::WriteConsoleInputW(::GetStdHandle(STD_INPUT_HANDLE), &key, 1, &written);
  return TRUE;
}

}  // namespace

// The console in line mode without echo and without processed input:
// Ctrl-C arrives as a character rather than an event, so the console never
// stays silent after it, and Backspace as one too, so it is ours to handle.
std::optional<std::string> AskPassword(const std::string& user) {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (!::GetConsoleMode(in, &saved)) return std::nullopt;
  if (!::SetConsoleMode(in, (saved | ENABLE_LINE_INPUT) & ~(ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT)))
    return std::nullopt;
  ::SetConsoleCtrlHandler(AsCharacter, TRUE);
  platform::Print(stderr, "password for %s: ", user.c_str());
  std::fflush(stderr);
  std::wstring line;
  bool ended = false, interrupted = false;
  wchar_t c = 0;
  for (DWORD n = 0; ::ReadConsoleW(in, &c, 1, &n, nullptr) && n == 1;) {
    ended = c == L'\n';
    interrupted = c == 3;
    if (ended || interrupted) break;
    if (c == L'\b' || c == 0x7F) {
      // One character back, both halves of a pair outside the BMP.
      if (!line.empty() && IS_LOW_SURROGATE(line.back())) line.pop_back();
      if (!line.empty()) line.pop_back();
      continue;
    }
    line.push_back(c);
  }
  ::SetConsoleCtrlHandler(AsCharacter, FALSE);
  ::SetConsoleMode(in, saved);
  std::fputc('\n', stderr);
  if (interrupted || (!ended && line.empty())) return std::nullopt;
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  return std::filesystem::path(line).string();  // UTF-8, as on Linux
}

}  // namespace kestrum::cli
