/*
 * Reads the service configuration from JSON strictly. Every object is checked for unknown keys and
 * each value for its type and range. The first problem throws runtime_error, whose text names the
 * place, such as "accounts[2].albums[0]: missing "id"". ParseServiceConfig reads the accounts
 * through ReadAccount and ReadAlbum, then the single settings, delays and folders.
 * LoadServiceConfig reads the file and resolves relative folders against the file's own folder.
 * Keys that are left out keep ServiceConfig's defaults.
 */
#include "service/ServiceConfig.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace kestrum::service {

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

// Unknown keys fail instead of being ignored, so a misspelt key is reported rather than silently
// leaving a default in force.
void CheckKeys(const json& object, const std::string& where, std::initializer_list<const char*> known) {
  if (!object.is_object()) Fail(where, "must be an object");
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (const char* k : known) found = found || key == k;
    if (!found) Fail(where, "unknown key \"" + key + "\"");
  }
}

// A missing key fails only when required; otherwise fallback is returned, which is empty unless
// given. A present key must be a JSON string.
std::string Text(const json& object, const char* key, const std::string& where, bool required,
                 std::string fallback = {}) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (required) Fail(where, std::string("missing \"") + key + "\"");
    return fallback;
  }
  if (!it->is_string()) Fail(where, std::string("\"") + key + "\" must be a text");
  return it->get<std::string>();
}

uint64_t Count(const json& object, const char* key, const std::string& where, uint64_t fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  // Unsigned numbers pass, and signed numbers pass only when not negative; fractions, negatives
  // and texts all fail.
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<int64_t>() >= 0))
    Fail(where, std::string("\"") + key + "\" must be a whole number of 0 or more");
  return it->get<uint64_t>();
}

bool Flag(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  if (!it->is_boolean()) Fail(where, std::string("\"") + key + "\" must be true or false");
  return it->get<bool>();
}

// A present list replaces the fallback entirely, so an explicit [] yields an empty list, not the
// default.
std::vector<std::string> Texts(const json& object, const char* key, const std::string& where,
                               std::vector<std::string> fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_array()) Fail(where, std::string("\"") + key + "\" must be a list of texts");
  std::vector<std::string> out;
  for (const auto& v : *it) {
    if (!v.is_string()) Fail(where, std::string("\"") + key + "\" must be a list of texts");
    out.push_back(v.get<std::string>());
  }
  return out;
}

bool IsPlainId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

// Album ids are kept to letters, digits, "_" and "-", 1 to 64 of them; the name may be any
// non-empty text.
AlbumConfig ReadAlbum(const json& j, const std::string& where) {
  CheckKeys(j, where, {"id", "name", "pictures"});
  AlbumConfig album;
  album.id = Text(j, "id", where, true);
  if (!IsPlainId(album.id)) Fail(where, "\"id\" must be 1 to 64 letters, digits, \"_\" or \"-\"");
  album.name = Text(j, "name", where, true);
  if (album.name.empty()) Fail(where, "\"name\" must not be empty");
  album.pictures = Texts(j, "pictures", where, {});
  return album;
}

FaultyReply ReadFaultyReply(const json& j, const char* key, const std::string& where) {
  // A missing key reads as "none".
  const std::string kind = Text(j, key, where, false, "none");
  static const std::pair<const char*, FaultyReply> kKinds[] = {{"none", FaultyReply::None},
                                                               {"page", FaultyReply::Page},
                                                               {"cutMidList", FaultyReply::CutMidList},
                                                               {"cutInElement", FaultyReply::CutInElement},
                                                               {"error000", FaultyReply::Error000},
                                                               {"emptyError", FaultyReply::EmptyError}};
  for (const auto& [name, value] : kKinds)
    if (kind == name) return value;
  // Fail never returns, so no return statement is needed after the loop.
  Fail(where, std::string("\"") + key + "\" must be one of none, page, cutMidList, cutInElement, error000, emptyError");
}

AccountConfig ReadAccount(const json& j, const std::string& where) {
  CheckKeys(j, where,
            {"user", "password", "suspended", "suspendAfterTransfers", "sessionSeconds", "sessionTransfers",
             "quotaBytes", "quotaPictures", "albums", "faultyReplies"});
  AccountConfig account;
  account.user = Text(j, "user", where, true);
  if (account.user.empty()) Fail(where, "\"user\" must not be empty");
  account.password = Text(j, "password", where, false);
  // Absent flags read as false, and absent counts as 0.
  account.suspended = Flag(j, "suspended", where);
  account.suspendAfterTransfers = Count(j, "suspendAfterTransfers", where, 0);
  account.sessionSeconds = Count(j, "sessionSeconds", where, 0);
  account.sessionTransfers = Count(j, "sessionTransfers", where, 0);
  account.quotaBytes = Count(j, "quotaBytes", where, 0);
  account.quotaPictures = Count(j, "quotaPictures", where, 0);
  // Without "faultyReplies" both faulty kinds keep the AccountConfig defaults.
  if (auto it = j.find("faultyReplies"); it != j.end()) {
    const std::string inner = where + ".faultyReplies";
    CheckKeys(*it, inner, {"login", "analysis"});
    account.faultyLogin = ReadFaultyReply(*it, "login", inner);
    account.faultyAnalysis = ReadFaultyReply(*it, "analysis", inner);
  }
  if (auto it = j.find("albums"); it != j.end()) {
    if (!it->is_array()) Fail(where, "\"albums\" must be a list");
    std::set<std::string> ids;
    for (size_t i = 0; i < it->size(); ++i) {
      account.albums.push_back(ReadAlbum((*it)[i], where + ".albums[" + std::to_string(i) + "]"));
      // Album ids must be unique within one account; the same id may appear in other accounts.
      if (!ids.insert(account.albums.back().id).second)
        Fail(where, "album id \"" + account.albums.back().id + "\" twice");
    }
  }
  return account;
}

constexpr uint64_t kMaxDelayMs = 60000;
constexpr uint64_t kMaxConcurrentRequests = 256;

// "delayMs": a number of milliseconds, or [least, most] for a delay drawn anew per request.
void ReadDelay(const json& j, ServiceConfig& config) {
  // Without "delayMs" the delay fields keep their defaults.
  auto it = j.find("delayMs");
  if (it == j.end()) return;
  const std::string what =
      "\"delayMs\" must be 0 to " + std::to_string(kMaxDelayMs) + " or a pair [least, most] of such";
  auto number = [&](const json& v) {
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0)) Fail("config", what);
    const uint64_t ms = v.get<uint64_t>();
    if (ms > kMaxDelayMs) Fail("config", what);
    return ms;
  };
  if (it->is_array()) {
    if (it->size() != 2) Fail("config", what);
    config.delayMinMs = number((*it)[0]);
    config.delayMaxMs = number((*it)[1]);
    // A pair must be ordered, so [100, 50] fails, while [50, 50] is a fixed delay.
    if (config.delayMinMs > config.delayMaxMs) Fail("config", what);
  } else {
    // A single number sets both bounds, so every request waits exactly that long.
    config.delayMinMs = config.delayMaxMs = number(*it);
  }
}

// "transferDelayMs": a fixed number of milliseconds for each download and upload.
void ReadTransferDelay(const json& j, ServiceConfig& config) {
  auto it = j.find("transferDelayMs");
  if (it == j.end()) return;
  const std::string what = "\"transferDelayMs\" must be 0 to " + std::to_string(kMaxDelayMs);
  // Unlike "delayMs", only a single number is accepted here, again 0 to 60000.
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<int64_t>() >= 0)) Fail("config", what);
  config.transferDelayMs = it->get<uint64_t>();
  if (config.transferDelayMs > kMaxDelayMs) Fail("config", what);
}

}  // namespace

const AccountConfig* ServiceConfig::FindAccount(std::string_view user) const {
  // Linear search with an exact, case-sensitive comparison; the pointer refers into accounts and
  // is nullptr when no user matches.
  for (const auto& a : accounts)
    if (a.user == user) return &a;
  return nullptr;
}

ServiceConfig ParseServiceConfig(std::string_view text, const std::filesystem::path& baseDir) {
  json j;
  try {
    j = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    Fail("config", std::string("not valid JSON: ") + e.what());
  }
  CheckKeys(
      j, "config",
      {"accounts", "publicUrl", "replaceImageUrl", "maxPictureBytes", "fetchAllowHosts", "fetchTimeoutSeconds",
       "staticFolders", "delayMs", "transferDelayMs", "maxConcurrentRequests", "namesFromSource", "updateFolder"});
  ServiceConfig config;
  auto accounts = j.find("accounts");
  // "accounts" is the only required top-level key; an empty list is accepted.
  if (accounts == j.end() || !accounts->is_array()) Fail("config", "\"accounts\" must be a list");
  std::set<std::string> users;
  for (size_t i = 0; i < accounts->size(); ++i) {
    config.accounts.push_back(ReadAccount((*accounts)[i], "accounts[" + std::to_string(i) + "]"));
    // User names must be unique, compared exactly, so "Ann" and "ann" are two different users.
    if (!users.insert(config.accounts.back().user).second)
      Fail("config", "user \"" + config.accounts.back().user + "\" twice");
  }
  config.publicUrl = Text(j, "publicUrl", "config", false);
  while (!config.publicUrl.empty() && config.publicUrl.back() == '/') config.publicUrl.pop_back();
  config.replaceImageUrl = Text(j, "replaceImageUrl", "config", false);
  config.maxPictureBytes = Count(j, "maxPictureBytes", "config", config.maxPictureBytes);
  // The check applies to the default as well as to a given value, so a default of 0 would also
  // fail.
  if (config.maxPictureBytes == 0) Fail("config", "\"maxPictureBytes\" must be above 0");
  config.fetchAllowHosts = Texts(j, "fetchAllowHosts", "config", config.fetchAllowHosts);
  uint64_t timeout = Count(j, "fetchTimeoutSeconds", "config", config.fetchTimeoutSeconds);
  // The range 1 to 3600 also makes the cast to int below lossless.
  if (timeout == 0 || timeout > 3600) Fail("config", "\"fetchTimeoutSeconds\" must be 1 to 3600");
  config.fetchTimeoutSeconds = static_cast<int>(timeout);
  if (auto it = j.find("staticFolders"); it != j.end()) {
    if (!it->is_array()) Fail("config", "\"staticFolders\" must be a list");
    for (size_t i = 0; i < it->size(); ++i) {
      std::string where = "staticFolders[" + std::to_string(i) + "]";
      CheckKeys((*it)[i], where, {"urlPath", "folder"});
      StaticFolderConfig folder;
      folder.urlPath = Text((*it)[i], "urlPath", where, true);
      // At least two characters are required, so "/" alone cannot claim every path.
      if (folder.urlPath.size() < 2 || folder.urlPath[0] != '/')
        Fail(where, "\"urlPath\" must start with \"/\" and name a folder");
      std::filesystem::path dir = Text((*it)[i], "folder", where, true);
      // Relative folders are joined to baseDir; absolute ones are used as they are.
      folder.folder = dir.is_absolute() ? dir : baseDir / dir;
      config.staticFolders.push_back(std::move(folder));
    }
  }
  ReadDelay(j, config);
  ReadTransferDelay(j, config);
  config.namesFromSource = Flag(j, "namesFromSource", "config");
  config.maxConcurrentRequests = Count(j, "maxConcurrentRequests", "config", 0);
  if (config.maxConcurrentRequests > kMaxConcurrentRequests)
    Fail("config", "\"maxConcurrentRequests\" must be 0 to " + std::to_string(kMaxConcurrentRequests));
  // The releases the upgrader finds at /update/updateinfo.inf.
  if (std::string dir = Text(j, "updateFolder", "config", false); !dir.empty()) {
    const std::filesystem::path folder = dir;
    config.staticFolders.push_back({"/update", folder.is_absolute() ? folder : baseDir / folder});
  }
  return config;
}

ServiceConfig LoadServiceConfig(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // This error is raised outside the try block below, and it already starts with the file name.
  if (!in) throw std::runtime_error(file.string() + ": cannot be read");
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    // A file given without a folder, such as "service.json", resolves relative folders against
    // ".".
    return ParseServiceConfig(text, file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
  } catch (const std::runtime_error& e) {
    // Every message from parsing gets the file name in front, such as "cfg.json: config: unknown
    // key "x"".
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

}  // namespace kestrum::service
