#pragma once
// The stand-in photo service in the test process, on a free loopback port,
// and packages for kestrum-cli move: descriptions written as the listing
// assistant quotes them, read back after the run with the package loader.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "moving/MovingPackage.h"
#include "service/PhotoService.h"

namespace kestrum::test {

// The accounts every move test can log in with (password "secret"). Pictures
// of the source site live under /pictures: "spring-*" and "summer-*" lie in
// albums 1001 and 1002 of "seller", local files in 1003.
inline constexpr std::string_view kMoveAccounts = R"({
  "accounts": [
    {"user": "seller", "password": "secret", "albums": [
      {"id": "1001", "name": "春季", "pictures": ["http://127.0.0.1:*/pictures/spring-*"]},
      {"id": "1002", "name": "夏季", "pictures": ["http://127.0.0.1:*/pictures/summer-*"]},
      {"id": "1003", "name": "本地", "pictures": ["file:///*"]}]},
    {"user": "full", "password": "secret", "quotaPictures": 3},
    {"user": "frozen-later", "password": "secret", "suspendAfterTransfers": 2},
    {"user": "short-session", "password": "secret", "sessionTransfers": 2},
    {"user": "frozen", "password": "secret", "suspended": true}
  ],
  "staticFolders": [{"urlPath": "/pictures", "folder": "pictures"}]
})";

// The source pictures by stem, from the demo's real JPEG files.
inline const std::vector<std::pair<std::string, std::string>>& SourcePictures() {
  static const std::vector<std::pair<std::string, std::string>> pictures = {
      {"spring-1", ReadFile(std::filesystem::path(KESTRUM_DEMO_DIR) / "pictures/dress-1.jpg")},
      {"spring-2", ReadFile(std::filesystem::path(KESTRUM_DEMO_DIR) / "pictures/dress-2.jpg")},
      {"summer-1", ReadFile(std::filesystem::path(KESTRUM_DEMO_DIR) / "pictures/shirt-bg.jpg")},
  };
  return pictures;
}

class StandIn {
 public:
  explicit StandIn(std::string_view configJson = kMoveAccounts) {
    std::filesystem::create_directories(dir_ / "pictures");
    std::filesystem::create_directories(dir_ / "local");
    for (const auto& [stem, bytes] : SourcePictures()) {
      WriteFile(dir_ / "pictures" / (stem + ".jpg"), bytes);
      WriteFile(dir_ / "local" / (stem + " local.jpg"), bytes);
    }
    service_ =
        std::make_unique<service::PhotoService>(service::ParseServiceConfig(configJson, dir_.path()), dir_ / "data");
    url_ = "http://127.0.0.1:" + std::to_string(service_->Start("127.0.0.1", 0));
  }

  const std::string& url() const { return url_; }
  // Download and upload requests the service has received so far.
  uint64_t Transfers() const { return service_->Transfers(); }
  // The move journals the tool keeps beside its backups.
  std::vector<std::filesystem::path> Journals() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "bin/csvbak", ec))
      if (entry.path().filename().string().starts_with("movejournal_")) out.push_back(entry.path());
    return out;
  }

  // kestrum-cli as seen from this folder, so that its backups (kept beside
  // the program) land here.
  std::string Cli() const {
    const auto link = dir_ / "bin/kestrum-cli";
    if (!std::filesystem::exists(link)) {
      std::filesystem::create_directories(link.parent_path());
      std::error_code ec;
      std::filesystem::create_hard_link(KESTRUM_CLI, link, ec);
      if (ec) std::filesystem::copy_file(KESTRUM_CLI, link);
    }
    return link.string();
  }
  // The package copies the tool made.
  std::vector<std::string> Backups() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "bin/csvbak", ec))
      if (entry.path().extension() == ".csv") out.push_back(ReadFile(entry.path()));
    return out;
  }
  std::filesystem::path DataDir() const { return dir_ / "data"; }
  std::filesystem::path Package() const { return dir_ / "shop.csv"; }

  // A description template with "{src}" (the source site), "{local}" (the
  // folder of local pictures) and "{url}" (the service) filled in.
  std::string Expand(std::string text) const {
    const std::pair<std::string, std::string> names[] = {
        {"{src}", url_ + "/pictures"}, {"{local}", (dir_ / "local").string()}, {"{url}", url_}};
    for (const auto& [name, value] : names)
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
  }

  // Writes the package: one item per description (UTF-8 templates).
  void WritePackage(const std::vector<std::string>& descriptions) const {
    std::vector<std::string> fields;
    for (const auto& d : descriptions) fields.push_back(QuotedField(G(Expand(d))));
    WriteFile(Package(), "\xFF\xFE" + text::Utf16LeFromGbk(PackageText(fields)));
  }

  // The descriptions in the package file, unquoted, in UTF-8, with every
  // address on this service written "{new:STEM}" and the folders as in
  // Expand, so they compare with templates.
  std::vector<std::string> MovedDescriptions() const {
    std::vector<std::string> out;
    for (const auto& field : SavedDescriptions(Package()))
      out.push_back(AsTemplate(text::Utf8FromGbk(Unquoted(field))));
    return out;
  }

  // UTF-8 text with every address on this service written "{new:STEM}" and
  // the folders as in Expand.
  std::string AsTemplate(const std::string& utf8) const {
    const std::regex stored(std::regex_replace(url_, std::regex(R"([.])"), R"(\.)") +
                            R"(/photos/[A-Za-z0-9_-]+/\d{8}-([A-Za-z0-9_-]+)\.jpg)");
    std::string d = std::regex_replace(utf8, stored, "{new:$1}");
    const std::pair<std::string, std::string> names[] = {
        {url_ + "/pictures", "{src}"}, {(dir_ / "local").string(), "{local}"}, {url_, "{url}"}};
    for (const auto& [value, name] : names)
      for (size_t at = d.find(value); at != std::string::npos; at = d.find(value, at + name.size()))
        d.replace(at, value.size(), name);
    return d;
  }

  // Every address on this service in the package names a stored file with
  // the bytes of the source picture its stem comes from. Returns how many.
  size_t ExpectStoredCopies() const {
    size_t checked = 0;
    const std::regex stored(R"(/photos/([A-Za-z0-9_-]+)/(\d{8}-([a-z0-9]+-\d)[A-Za-z0-9_-]*\.jpg))");
    for (const auto& field : SavedDescriptions(Package()))
      for (std::sregex_iterator it(field.begin(), field.end(), stored), end; it != end; ++it) {
        std::string source;
        for (const auto& [stem, bytes] : SourcePictures())
          if (stem == (*it)[3].str()) source = bytes;
        EXPECT_FALSE(source.empty()) << it->str();
        EXPECT_EQ(ReadFile(DataDir() / (*it)[1].str() / (*it)[2].str()), source) << it->str();
        ++checked;
      }
    return checked;
  }

  static std::string QuotedField(const std::string& raw) {
    std::string q = "\"";
    for (char c : raw) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  }
  static std::string Unquoted(const std::string& field) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
    std::string out;
    for (size_t i = 1; i + 1 < field.size(); ++i) {
      out += field[i];
      if (field[i] == '"' && field[i + 1] == '"') ++i;
    }
    return out;
  }

 private:
  TempDir dir_;
  std::unique_ptr<service::PhotoService> service_;
  std::string url_;
};

}  // namespace kestrum::test
