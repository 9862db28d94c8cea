#include <windows.h>

#include <string>

#include "app/SchemeHandler.h"

namespace kestrum::app {

// A scheme is registered under HKEY_CLASSES_ROOT (the machine's and the
// user's classes merged) as a key marked "URL Protocol" with a command to
// open it; ShellExecuteW then hands the address to that command.
bool HasSchemeHandler(const QString& scheme) {
  const std::wstring key = scheme.toStdWString();
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  const bool marked = ::RegQueryValueExW(handle, L"URL Protocol", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  DWORD size = 0;
  // REG_SZ takes REG_EXPAND_SZ too (expanded); asking for both without
  // RRF_NOEXPAND is refused as an invalid parameter.
  const bool command = ::RegGetValueW(handle, L"shell\\open\\command", nullptr, RRF_RT_REG_SZ, nullptr, nullptr,
                                      &size) == ERROR_SUCCESS &&
                       size > sizeof(wchar_t);
  ::RegCloseKey(handle);
  return marked && command;
}

}  // namespace kestrum::app
