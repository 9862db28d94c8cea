#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>

#include "platform/Console.h"

namespace kestrum::platform {

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide && i < count; ++i) arguments.push_back(std::filesystem::path(wide[i]).string());
  ::LocalFree(wide);
  return arguments;
}

void PrepareConsole() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
}

void IgnoreBrokenPipes() {}

}  // namespace kestrum::platform
