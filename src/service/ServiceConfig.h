#pragma once
// The stand-in's configuration: accounts with their albums and switches, and
// the limits of the service. Read from a JSON file (format in README.md).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::service {

struct AlbumConfig {
  std::string id;    // letters, digits, "_" and "-" only: ids travel unencoded in the album list
  std::string name;  // UTF-8
  // Glob patterns over picture addresses ("*" any run of characters, "?" one
  // character); a picture belongs to the album when one pattern matches its
  // whole address.
  std::vector<std::string> pictures;
};

// What the stand-in answers instead of a good reply, to try clients against
// what a portal, a proxy or a broken service hands back.
enum class FaultyReply {
  None,
  Page,          // an HTML page with status 200
  CutMidList,    // the document cut behind the first entry of its list
  CutInElement,  // the document cut halfway through the value of its last element
  Error000,      // an error element whose code is "000"
  EmptyError,    // an error element without code or message
};

struct AccountConfig {
  std::string user;      // UTF-8, compared exactly
  std::string password;  // UTF-8, compared exactly; may be empty
  bool suspended = false;
  uint64_t suspendAfterTransfers = 0;  // 0: never
  uint64_t sessionSeconds = 0;         // 0: sessions never expire by time
  uint64_t sessionTransfers = 0;       // 0: no limit of transfers per session
  uint64_t quotaBytes = 0;             // 0: no limit
  uint64_t quotaPictures = 0;          // 0: no limit
  std::vector<AlbumConfig> albums;
  FaultyReply faultyLogin = FaultyReply::None;
  FaultyReply faultyAnalysis = FaultyReply::None;
};

struct StaticFolderConfig {
  std::string urlPath;           // e.g. "/pictures"
  std::filesystem::path folder;  // relative paths are taken from the config file's folder
};

struct ServiceConfig {
  std::vector<AccountConfig> accounts;
  std::string publicUrl;        // base of the addresses in replies; empty: http://HOST:PORT
  std::string replaceImageUrl;  // empty: the service's own placeholder picture
  uint64_t maxPictureBytes = 10 * 1024 * 1024;
  std::vector<std::string> fetchAllowHosts = {"127.0.0.1", "localhost"};  // "*" allows any host
  int fetchTimeoutSeconds = 10;
  std::vector<StaticFolderConfig> staticFolders;
  // Answering like a distant service: each protocol request waits for one of
  // maxConcurrentRequests turns (0: no limit), then a delay drawn evenly from
  // delayMinMs..delayMaxMs before it is handled.
  uint64_t delayMinMs = 0;
  uint64_t delayMaxMs = 0;
  uint64_t maxConcurrentRequests = 0;
  // A fixed wait before each download and upload is handled, on top of the
  // delay above: the cost of a transfer alone, as benchmarks of how many are
  // sent need it.
  uint64_t transferDelayMs = 0;
  // Stored pictures are numbered from a hash of their source address instead
  // of in the order they arrive, so runs that store in different orders give
  // the same new addresses.
  bool namesFromSource = false;

  const AccountConfig* FindAccount(std::string_view user) const;
};

// Throws std::runtime_error naming the file and the offending entry.
ServiceConfig LoadServiceConfig(const std::filesystem::path& file);
// The same from a JSON text; relative folders are taken from baseDir.
ServiceConfig ParseServiceConfig(std::string_view json, const std::filesystem::path& baseDir);

}  // namespace kestrum::service
