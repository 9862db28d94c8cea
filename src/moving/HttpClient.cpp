/*
 * Sends one POST per call through a platform transport and turns its outcome into an HttpResult. A
 * body goes out whole, or is fed by a read callback that walks head, file bytes and tail in order
 * on one running count of bytes sent. A stop reaches the transfer from Stop(), from the outside
 * token through a callback held for each Post, and from the transport polling Stopped().
 */
#include "moving/HttpClient.h"

#include <algorithm>
#include <cstring>

#include "platform/SystemFile.h"

namespace kestrum {

namespace {

// The reply body, whole or not at all.
class ReplySink : public platform::TransportSink {
 public:
  // Every chunk is appended and reported as fully taken; Post moves the collected text into the
  // result only on success.
  Taken OnBody(const char* data, size_t size) override {
    body.append(data, size);
    return Taken::All;
  }
  std::string body;
};

}  // namespace

HttpClient::HttpClient(HttpOptions options, std::stop_token stop) : options_(options), stopToken_(std::move(stop)) {}

HttpClient::~HttpClient() = default;

void HttpClient::Stop() {
  transport_.Stop();
}

// True after this client's own Stop or once the outside token has a stop request, so either one
// keeps later Posts from sending.
bool HttpClient::Stopped() const {
  return transport_.Stopped() || stopToken_.stop_requested();
}

HttpResult HttpClient::Post(const std::string& url, std::string_view contentType, std::string_view body) {
  return Post(url, contentType, StreamedBody{body, -1, 0, {}});
}

HttpResult HttpClient::Post(const std::string& url, std::string_view contentType, const StreamedBody& body,
                            std::string_view requestTarget) {
  HttpResult result;
  // Marks the result failed, drops any partial body and returns a copy; the status stored earlier
  // is kept, so a non-2xx failure still reports its code.
  auto fail = [&result](std::string message, platform::FailureKind kind = platform::FailureKind::Network) {
    result.ok = false;
    result.body.clear();
    result.error = std::move(message);
    result.kind = kind;
    return result;
  };
  auto stoppedResult = [&] {
    result.stopped = true;
    return fail("The transfer was stopped.", platform::FailureKind::Stopped);
  };
  // Checked before anything is built, so a client already stopped never opens a connection.
  if (Stopped()) return stoppedResult();
  // Registered only for this call and removed when Post returns; a stop on the token during the
  // transfer ends the transport as Stop() would.
  std::stop_callback wakeOnStop(stopToken_, [this] { Stop(); });

  platform::TransportRequest request;
  request.url = url;
  request.post = true;
  request.http10 = true;
  request.requestTarget = std::string(requestTarget);
  request.headers = {"User-Agent: " + std::string(kUserAgent), "Accept: text/html, */*", "Accept-Encoding: identity",
                     "Connection: keep-alive", "Content-Type: " + std::string(contentType),
                     // no "100-continue" round trip, and no header the service never saw
                     "Expect:"};
  request.cookies = true;
  request.freshConnection = true;
  request.proxy.mode = platform::ProxyMode::None;
  request.limits.connectTimeout = std::max(options_.connectTimeout, std::chrono::milliseconds(1));
  request.limits.idleTimeout = options_.idleTimeout;
  request.limits.lowSpeedWindow = options_.lowSpeedWindow;
  request.limits.lowSpeedBytes = options_.minReplyBytes;
  request.limits.maxTime = options_.maxTime;
  request.limits.maxBodyBytes = options_.maxReplyBytes;
  request.stopRequested = [this] { return Stopped(); };

  // The streamed body and how far it has been sent.
  uint64_t sent = 0;
  bool fileFailed = false;
  if (body.fd < 0 && body.tail.empty()) {
    request.body = body.head;
  } else {
    request.bodySize = body.head.size() + body.fileBytes + body.tail.size();
    // Called repeatedly with a buffer of room bytes and fills it from wherever sent stands. With
    // head 10, fileBytes 100, tail 5 and room 50: 10 head bytes, then 40 file bytes read at file
    // offset 0, and sent becomes 50; the next call resumes in the file at offset 40.
    request.readBody = [&body, &sent, &fileFailed](char* data, size_t room) -> size_t {
      size_t written = 0;
      auto copy = [&](std::string_view part, uint64_t partStart) {
        if (sent < partStart || sent >= partStart + part.size() || room == 0) return;
        const size_t n = std::min<size_t>(room, part.size() - static_cast<size_t>(sent - partStart));
        std::memcpy(data + written, part.data() + (sent - partStart), n);
        written += n, room -= n, sent += n;
      };
      copy(body.head, 0);
      const uint64_t fileStart = body.head.size(), tailStart = fileStart + body.fileBytes;
      if (room > 0 && sent >= fileStart && sent < tailStart) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(room, tailStart - sent));
        // At its offset, not from the file's position: the check of its first
        // bytes read it already, and on Windows that moved the position.
        const int64_t got = platform::ReadFileAt(body.fd, data + written, want, sent - fileStart);
        if (got <= 0) {  // the file shrank or broke while it was sent
          fileFailed = true;
          return platform::TransportRequest::kReadFailed;
        }
        written += static_cast<size_t>(got), room -= static_cast<size_t>(got), sent += static_cast<uint64_t>(got);
      }
      copy(body.tail, tailStart);
      return written;
    };
  }

  ReplySink reply;
  const platform::TransportResult outcome = transport_.Perform(request, reply);
  result.status = outcome.status;
  // A stop outranks every other ending, so a transfer cut short by Stop reports Stopped, not the
  // transport's error.
  if (outcome.end == platform::TransportEnd::Stopped) return stoppedResult();
  // Checked before the transport outcome: the failed read also makes the transfer fail, and the
  // message should name the file rather than the transport's detail.
  if (fileFailed) return fail("The local file changed while it was sent.", platform::FailureKind::File);
  if (!outcome.Completed()) return fail(outcome.detail, outcome.kind);
  // Any status outside 200..299 fails with the server's status line, or "HTTP status N" when none
  // was kept.
  if (outcome.status < 200 || outcome.status > 299)
    return fail(outcome.statusLine.empty() ? "HTTP status " + std::to_string(outcome.status) : outcome.statusLine);
  result.ok = true;
  result.body = std::move(reply.body);
  return result;
}

}  // namespace kestrum
