#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <string>

#include "platform/OpenUrl.h"

namespace kestrum::platform {
namespace {

std::wstring Wide(const std::string& utf8) { return std::filesystem::path(utf8).wstring(); }

}  // namespace

// The desktop's handler is the shell's "open"; any other opener is started
// with the address as its one argument.
bool OpenUrl(const std::string& url, const std::string& opener) {
  if (opener.empty() || opener == "xdg-open") {
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", Wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
  }
  std::wstring line = L"\"" + Wide(opener) + L"\" \"" + Wide(url) + L"\"";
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
