#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/OpenUrl.h"
#include "upgrader4/WindowsText.h"

namespace kestrum::platform {

using replacement::sys::Quoted;
using replacement::sys::WideText;

// The desktop's handler is the shell's "open"; any other opener is started
// with the address as its one argument.
bool OpenUrl(const std::string& url, const std::string& opener) {
  if (opener.empty() || opener == "xdg-open") {
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", WideText(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
  }
  std::wstring line = Quoted(WideText(opener)) + L" " + Quoted(WideText(url));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                        &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

}  // namespace kestrum::platform
