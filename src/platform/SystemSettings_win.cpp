#include "platform/RegistrySettings.h"
#include "platform/SettingsStore.h"
#include "platform/SystemSettings.h"

namespace kestrum::platform {
namespace {

// The program's own store is the registry; a store a test or a tool names
// stays a file.
bool InRegistry(const std::filesystem::path& file) {
  return file == SettingsStore::DefaultPath();
}

}  // namespace

bool WriteSystemSetting(const std::filesystem::path& file, std::string_view keyPath, std::string_view valueName,
                        std::string_view text) {
  if (!InRegistry(file)) return false;
  WriteRegistrySetting(keyPath, valueName, text);
  return true;
}

std::optional<std::string> ReadSystemSetting(const std::filesystem::path& file, std::string_view keyPath,
                                             std::string_view valueName) {
  if (!InRegistry(file)) return std::nullopt;
  return ReadRegistrySetting(keyPath, valueName);
}

}  // namespace kestrum::platform
