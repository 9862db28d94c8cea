// What the Wine tests need of Windows itself that no shell command gives:
//
//   hold FILE RELEASE       holds FILE open as a spreadsheet does (read and
//                           write, shared for reading only), says so by
//                           creating RELEASE.held, and lets go once RELEASE
//                           exists
//   codepage [N]            sets the console's output code page to N, then
//                           prints the code page the console has
//   console-event NAME N    sends console event N (2: the window closed) to
//                           the running program NAME, the way Windows does:
//                           a thread started in it at CtrlRoutine; after a
//                           closed window, a log-off or a shut-down the
//                           program is ended once its handlers return (or
//                           after 5 s), as Windows ends it
//   sleep SECONDS           a process that merely waits

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Hold(const wchar_t* file, const std::wstring& release) {
  HANDLE h = ::CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 2;
  HANDLE held = ::CreateFileW((release + L".held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 2;
  ::CloseHandle(held);
  while (::GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES) ::Sleep(20);
  ::CloseHandle(h);
  return 0;
}

int CodePage(const wchar_t* set) {
  if (set && !::SetConsoleOutputCP(static_cast<UINT>(std::wcstoul(set, nullptr, 10)))) return 2;
  std::printf("%u\n", ::GetConsoleOutputCP());
  return 0;
}

int ConsoleEvent(const wchar_t* name, DWORD event) {
  // Every process of the name: under Wine a program's start may show twice
  // for a moment (its loader and itself).
  HANDLE all = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (all == INVALID_HANDLE_VALUE || !routine) return 2;
  int sent = 0;
  for (BOOL more = ::Process32FirstW(all, &entry); more; more = ::Process32NextW(all, &entry)) {
    if (::lstrcmpiW(entry.szExeFile, name) != 0) continue;
    HANDLE process = ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID);
    if (!process) continue;
    HANDLE thread =
        ::CreateRemoteThread(process, nullptr, 0, routine, reinterpret_cast<void*>(uintptr_t{event}), 0, nullptr);
    if (thread) {
      ++sent;
      if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        ::WaitForSingleObject(thread, 5000);
        ::TerminateProcess(process, STATUS_CONTROL_C_EXIT);
      }
      ::CloseHandle(thread);
    }
    ::CloseHandle(process);
  }
  ::CloseHandle(all);
  return sent > 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring what = argc > 1 ? argv[1] : L"";
  if (what == L"hold" && argc == 4) return Hold(argv[2], argv[3]);
  if (what == L"codepage" && argc <= 3) return CodePage(argc == 3 ? argv[2] : nullptr);
  if (what == L"console-event" && argc == 4) return ConsoleEvent(argv[2], std::wcstoul(argv[3], nullptr, 10));
  if (what == L"sleep" && argc == 3) {
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10) * 1000));
    return 0;
  }
  std::fprintf(stderr, "usage: kestrum_windows_probe hold|codepage|console-event|sleep ...\n");
  return 2;
}
