#include <windows.h>

#include <filesystem>

#include "app/RunInstead.h"
#include "platform/SystemFile.h"

namespace kestrum::app {

// Windows has no exec: the program starts as a new process with our command
// line's arguments (kept as the system gave them, in UTF-16) and we end.
void RunInstead(const std::string& program, char**) {
  const std::wstring path = platform::PathFromUtf8(program).wstring();
  // The arguments follow the program's name, which may be quoted.
  const wchar_t* rest = ::GetCommandLineW();
  if (*rest == L'"') {
    ++rest;
    while (*rest && *rest != L'"') ++rest;
    if (*rest) ++rest;
  } else {
    while (*rest && *rest != L' ' && *rest != L'\t') ++rest;
  }
  std::wstring line = L"\"" + path + L"\"" + rest;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ::ExitProcess(0);
}

}  // namespace kestrum::app
