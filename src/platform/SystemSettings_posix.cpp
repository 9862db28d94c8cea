/*
 * With no system store here, every write answers false and every read nullopt, so callers use the
 * settings file.
 */
#include "platform/SystemSettings.h"

namespace kestrum::platform {

bool WriteSystemSetting(const std::filesystem::path&, std::string_view, std::string_view, std::string_view) {
  return false;
}

std::optional<std::string> ReadSystemSetting(const std::filesystem::path&, std::string_view, std::string_view) {
  return std::nullopt;
}

}  // namespace kestrum::platform
