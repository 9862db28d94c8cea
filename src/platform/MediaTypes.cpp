/*
 * Builds extension-to-media-type tables from a mime.types file and a shared-mime-info globs file,
 * and answers lookups from them. Both readers key their map by the lower-cased extension with its
 * dot and insert with emplace, so an extension's first entry is kept and later ones are ignored.
 * Lookup takes the path's extension through FileExtension and tries the mime.types table, then the
 * globs table, then the fallback type.
 */
#include "platform/MediaTypes.h"

#include <fstream>
#include <sstream>

namespace kestrum {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsPlainExtension(std::string_view ext) {
  if (ext.empty()) return false;
  // Rejects glob metacharacters and path separators, so a pattern such as "*.[ch]" never becomes a
  // key.
  return ext.find_first_of("*?[]\\/") == std::string_view::npos;
}

void ReadMimeTypes(const std::filesystem::path& file, std::unordered_map<std::string, std::string>& table) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string type, ext;
    if (!(words >> type)) continue;
    // The first mention of an extension wins, as one registry key holds one value.
    while (words >> ext)
      if (IsPlainExtension(ext)) table.emplace("." + Lower(ext), type);
  }
}

// Only simple "*.ext" globs map an extension; the files list the heavier
// weights first, so the first mention wins here too.
bool ReadGlobs(const std::filesystem::path& file, std::unordered_map<std::string, std::string>& table) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> fields;
    std::string_view rest(line);
    for (size_t colon; (colon = rest.find(':')) != std::string_view::npos; rest.remove_prefix(colon + 1))
      fields.push_back(rest.substr(0, colon));
    fields.push_back(rest);
    // globs2: weight:type:glob[:flags]; globs: type:glob
    const bool weighted =
        fields.size() >= 3 && !fields[0].empty() && fields[0].find_first_not_of("0123456789") == std::string_view::npos;
    const size_t typeAt = weighted ? 1 : 0;
    if (fields.size() < typeAt + 2) continue;
    std::string_view type = fields[typeAt], glob = fields[typeAt + 1];
    if (type.empty() || glob.size() < 3 || glob.substr(0, 2) != "*.") continue;
    std::string_view ext = glob.substr(2);
    if (IsPlainExtension(ext)) table.emplace("." + Lower(ext), std::string(type));
  }
  return true;
}

}  // namespace

MediaTypeTable::MediaTypeTable(const std::filesystem::path& mimeTypes,
                               const std::vector<std::filesystem::path>& globs) {
  ReadMimeTypes(mimeTypes, byExtension_);
  for (const auto& file : globs)
    if (ReadGlobs(file, byGlob_)) break;
}

std::string_view FileExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  const size_t slash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder name: "a.b/c" has no extension.
  if (slash != std::string_view::npos && slash > dot) return {};
  return path.substr(dot);
}

std::string MediaTypeTable::Lookup(std::string_view path) const {
  const std::string ext = Lower(FileExtension(path));
  // A bare "." or no extension at all skips both tables and gives the fallback.
  if (ext.size() > 1) {
    if (auto it = byExtension_.find(ext); it != byExtension_.end()) return it->second;
    if (auto it = byGlob_.find(ext); it != byGlob_.end()) return it->second;
  }
  return std::string(kFallbackMediaType);
}

}  // namespace kestrum
