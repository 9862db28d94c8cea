#pragma once
// The one HTTP client of the photo-service requests, over libcurl. Every POST
// goes out as HTTP/1.0 with a fixed header set on a connection of its own;
// redirects are not followed; cookies live as long as the client object. Any
// failure of the exchange, a status other than 2xx, a time-out and a stop are
// all transport failures that carry a message text.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/FailureText.h"
#include "platform/HttpTransport.h"

namespace kestrum {

struct HttpOptions {
  // Time allowed to open the connection.
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(20)};
  // A transfer in which no byte moves either way for this long is given up.
  std::chrono::milliseconds idleTimeout{std::chrono::seconds(120)};
  // Once the reply has begun, fewer than minReplyBytes arriving within any
  // lowSpeedWindow is a trickle that could otherwise keep a move waiting
  // for ever, each byte resetting the idle time-out.
  std::chrono::milliseconds lowSpeedWindow{std::chrono::seconds(30)};
  size_t minReplyBytes = 1024;
  // No request takes longer than this in all.
  std::chrono::milliseconds maxTime{std::chrono::minutes(5)};
  // A reply body above this size is a failure rather than a memory hog.
  size_t maxReplyBytes = size_t{64} << 20;
};

struct HttpResult {
  bool ok = false;                                              // the whole reply arrived with a 2xx status
  bool stopped = false;                                         // the failure was a stop request
  long status = 0;                                              // HTTP status, 0 when none arrived
  std::string body;                                             // the reply body, only when ok
  std::string error;                                            // the failure's message, only when not ok
  platform::FailureKind kind = platform::FailureKind::Network;  // what kind of failure, when not ok
};

using platform::CurlFailureKind;

class HttpClient {
 public:
  // stop: an outside stop request (for example the worker thread's) that ends
  // a transfer in flight like Stop() does.
  explicit HttpClient(HttpOptions options = {}, std::stop_token stop = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpResult Post(const std::string& url, std::string_view contentType, std::string_view body);

  // A body sent as it is read: head, then `fileBytes` bytes of the open file
  // `fd` (not owned) from its current position, then tail. requestTarget,
  // when given, goes into the request line exactly as it stands (the URL
  // still names the host); a URL parser would cut it at a "#" or refuse a
  // space.
  struct StreamedBody {
    std::string_view head;
    int fd = -1;
    uint64_t fileBytes = 0;
    std::string_view tail;
  };
  HttpResult Post(const std::string& url, std::string_view contentType, const StreamedBody& body,
                  std::string_view requestTarget = {});

  // Safe from any thread while the client exists: the transfer in flight ends
  // at once, and every later Post fails without sending.
  void Stop();
  bool Stopped() const;

  static constexpr std::string_view kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

 private:
  HttpOptions options_;
  std::stop_token stopToken_;
  platform::HttpTransport transport_{true};  // its cookies live as long as the client
};

}  // namespace kestrum
