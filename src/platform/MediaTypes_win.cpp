#include <windows.h>

#include <filesystem>

#include "platform/MediaTypes.h"

namespace kestrum {

// The system's own table: the "Content Type" value of the extension's key
// below HKEY_CLASSES_ROOT, which the installed programs keep up to date.
std::string GetMimeType(std::string_view path) {
  const std::string_view ext = FileExtension(path);
  if (ext.size() > 1) {
    const std::filesystem::path key(std::u8string_view(reinterpret_cast<const char8_t*>(ext.data()), ext.size()));
    wchar_t type[128];
    DWORD size = sizeof type;
    if (::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Content Type", RRF_RT_REG_SZ, nullptr, type, &size) ==
        ERROR_SUCCESS)
      return std::filesystem::path(type).string();
  }
  return std::string(kFallbackMediaType);
}

}  // namespace kestrum
