#pragma once
// A real package file for the worker's tests: one item per description,
// loaded the way the loader does it, so what is saved can be read back.

#include <string>
#include <vector>

#include "TestSupport.h"
#include "package/PackageLoader.h"

namespace kestrum::test {

// A description holding one picture.
inline std::string Img(const std::string& url) {
  return "<img src=" + url + ">";
}

// GBK texts; titles are "t1", "t2", ...
inline std::string PackageText(const std::vector<std::string>& descriptions) {
  std::string text = G("编号\t宝贝名称\t宝贝描述\t价格\t备注_padding_so_the_line_is_longer_than_eighty_bytes\r\n");
  for (size_t i = 0; i < descriptions.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    text += n + "\tt" + n + "\t" + descriptions[i] + "\t9\tx\r\n";
  }
  return text;
}

// Writes the package into `dir` as UTF-16LE and loads it; a session and the
// all-pictures choice are set as a login and the album page would.
inline RunTables LoadMovingPackage(const TempDir& dir, const std::vector<std::string>& descriptions) {
  RunTables tables;
  tables.csvFileName = (dir / "shop.csv").string();
  WriteFile(tables.csvFileName, "\xFF\xFE" + text::Utf16LeFromGbk(PackageText(descriptions)));
  if (!LoadPackage(tables)) throw std::runtime_error("test package did not load");
  tables.sessionId = "S1";
  tables.replaceImageUrl = "http://img.example/removed.jpg";
  tables.selectedSites = {{"allsite", "allsite", "0"}};
  return tables;
}

// The descriptions in the package file as it stands on disk.
inline std::vector<std::string> SavedDescriptions(const std::filesystem::path& csv) {
  RunTables again;
  again.csvFileName = csv.string();
  if (!LoadPackage(again)) throw std::runtime_error("saved package did not load");
  std::vector<std::string> out;
  for (const auto& b : again.baobeiList) out.push_back(b.description);
  return out;
}

}  // namespace kestrum::test
