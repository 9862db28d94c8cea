#pragma once
// Media type of a file by its extension, for the upload's part header. The
// tables come from the system's media-type lists: /etc/mime.types first, then
// shared-mime-info's globs; an extension in neither is
// "application/octet-stream".

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrum {

inline constexpr std::string_view kFallbackMediaType = "application/octet-stream";

class MediaTypeTable {
 public:
  // mimeTypes: a file in the mime.types format ("type ext ext ..."); globs:
  // the candidates for the second table, the first that can be read is used
  // (globs2 "weight:type:glob" or globs "type:glob"). Unreadable files give
  // empty tables.
  MediaTypeTable(const std::filesystem::path& mimeTypes, const std::vector<std::filesystem::path>& globs);

  // The extension of path (from its last "." behind the last "/" or "\",
  // the dot included), looked up without regard to letter case.
  std::string Lookup(std::string_view path) const;

 private:
  std::unordered_map<std::string, std::string> byExtension_;  // table A, keys ".ext" in lower case
  std::unordered_map<std::string, std::string> byGlob_;       // table B
};

// The extension of path with its leading dot, or "" when it has none.
std::string_view FileExtension(std::string_view path);

// Looks the path up in the system's tables: on Linux those above, read once
// on first use; on Windows the registry's (HKEY_CLASSES_ROOT).
std::string GetMimeType(std::string_view path);

}  // namespace kestrum
