#pragma once
// Writes downloads the way the application leaves them for upgrader4: the
// file beside its destination and its line in the list of checked files.

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "upgrader4/Replacement.h"
#include "upgrader4/Sha256.h"

namespace kestrum::replacement::test_support {

inline ListedFile Listed(const std::filesystem::path& destination, const std::string& content) {
  return {destination.string(), content.size(), Sha256Hex(content)};
}

// Writes <destination>.uTMP and returns its line for the marker.
inline ListedFile Download(const std::filesystem::path& destination, const std::string& content) {
  std::filesystem::create_directories(destination.parent_path());
  test::WriteFile(destination.string() + std::string(kDownloadSuffix), content);
  return Listed(destination, content);
}

}  // namespace kestrum::replacement::test_support
