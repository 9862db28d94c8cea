#pragma once
// The photo service's requests. Every request takes the client that sends it
// and the service's base URL (configuration, without a trailing "/"); texts in
// are GBK. None of them throws or retries: a failed exchange comes back as a
// ServiceReply that was not delivered, which callers keep apart from the
// service's own error codes.

#include <filesystem>
#include <string>
#include <string_view>

#include "moving/HttpClient.h"

namespace kestrum {

inline constexpr std::string_view kLoginPath = "/moving2/login";
inline constexpr std::string_view kAnalysisPath = "/moving/new/analysis";
inline constexpr std::string_view kDownloadPath = "/moving/new/download";
inline constexpr std::string_view kUploadPath = "/moving/new/upload";
inline constexpr std::string_view kAllSites = "allsite";

struct ServiceReply {
  bool delivered = false;  // false: a transport failure, see failure
  bool stopped = false;    // the failure was the client being stopped
  std::string failure;     // the transport failure for the seller: a Chinese sentence and the detail (GBK)
  std::string text;        // the reply text (ReadReplyText), when delivered
};

ServiceReply RequestLogin(HttpClient& client, std::string_view baseUrl, std::string_view userName,
                          std::string_view password);

// sites: "allsite" or album ids joined by ";".
ServiceReply RequestAnalysis(HttpClient& client, std::string_view baseUrl, std::string_view sites,
                             std::string_view sessionId, std::string_view description);

// The service fetches the picture at pictureUrl.
ServiceReply RequestDownload(HttpClient& client, std::string_view baseUrl, std::string_view sessionId,
                             std::string_view pictureUrl);

// Uploads a local picture. localPath is the picture address behind "file:///",
// sent as the file name exactly as it stands; the bytes are read from
// LocalFileOf(localPath). A file that cannot be read is a transport failure.
ServiceReply RequestUpload(HttpClient& client, std::string_view baseUrl, std::string_view sessionId,
                           std::string_view localPath);

// Where the file of a "file:///" address lies on this machine: the GBK path
// in the file system's encoding, below the root, as the slash that the
// address's "file:///" ends with belongs to the path.
std::filesystem::path LocalFileOf(std::string_view localPath);

}  // namespace kestrum
