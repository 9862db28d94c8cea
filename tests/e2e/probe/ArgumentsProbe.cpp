// A Windows program that writes how many arguments it was given and its
// first one (UTF-8) to the file KESTRUM_PROBE_ARGS names, as "count|first":
// the opener tests see what a started program really receives.

#include <windows.h>
#include <shellapi.h>

#include <string>

int main() {
  wchar_t target[MAX_PATH];
  if (!::GetEnvironmentVariableW(L"KESTRUM_PROBE_ARGS", target, MAX_PATH)) return 2;
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!args) return 2;
  std::wstring seen = std::to_wstring(count - 1) + L"|" + (count > 1 ? args[1] : L"");
  std::string utf8(static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, seen.data(), static_cast<int>(seen.size()),
                                                               nullptr, 0, nullptr, nullptr)),
                   '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, seen.data(), static_cast<int>(seen.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
  // Whole or not at all: the test waits for the file to appear.
  const std::wstring part = std::wstring(target) + L".part";
  HANDLE file = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  ::WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  ::CloseHandle(file);
  return ::MoveFileExW(part.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}
