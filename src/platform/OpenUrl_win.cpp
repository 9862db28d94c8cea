#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <string>

#include "platform/OpenUrl.h"
#include "platform/SystemFile.h"

namespace kestrum::platform {
namespace {

std::wstring Wide(const std::string& utf8) { return PathFromUtf8(utf8).wstring(); }

// One argument as the started program's CommandLineToArgvW reads it back:
// quotes escaped, and backslashes doubled where they precede a quote.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

// The desktop's handler is the shell's "open"; any other opener is started
// with the address as its one argument.
bool OpenUrl(const std::string& url, const std::string& opener) {
  if (opener.empty() || opener == "xdg-open") {
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", Wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
  }
  std::wstring line = Quoted(Wide(opener)) + L" " + Quoted(Wide(url));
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
