#pragma once
// Where the system keeps the program's settings itself, one file per system
// (SystemSettings_posix.cpp, SystemSettings_win.cpp): Windows has the
// registry (RegistrySettings), so the default store goes there; Linux has
// none, and every store is the settings file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::platform {

// True when the system keeps the store at `file` and the value was written
// there (errors throw SettingsError); false when the file is the store.
bool WriteSystemSetting(const std::filesystem::path& file, std::string_view keyPath, std::string_view valueName,
                        std::string_view text);
// The value when the system keeps the store at `file`; nullopt when the file
// is the store.
std::optional<std::string> ReadSystemSetting(const std::filesystem::path& file, std::string_view keyPath,
                                             std::string_view valueName);

}  // namespace kestrum::platform
