#pragma once
// The settings in the Windows registry, where the Windows program keeps what
// SettingsStore keeps in a file on Linux: the same key path and value names,
// GBK text stored as text (REG_SZ). Under HKEY_CURRENT_USER rather than
// HKEY_LOCAL_MACHINE, which a standard user cannot write on current Windows
// (every save would fail); what an earlier version left under
// HKEY_LOCAL_MACHINE is copied over once, the first time the key is read.
// Windows only (RegistrySettings_win.cpp); errors throw SettingsError with
// the texts SettingsStore uses.

#include <string>
#include <string_view>

namespace kestrum::platform {

void WriteRegistrySetting(std::string_view keyPath, std::string_view valueName, std::string_view text);
// The value's text up to its first NUL; empty when the key or value is missing.
std::string ReadRegistrySetting(std::string_view keyPath, std::string_view valueName);

}  // namespace kestrum::platform
