#include "moving/HttpClient.h"

#include <curl/curl.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/CurlGlobal.h"

namespace kestrum {

namespace {

using Clock = std::chrono::steady_clock;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

std::string TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  return std::string(line);
}

}  // namespace

platform::FailureKind CurlFailureKind(int curlCode) {
  using platform::FailureKind;
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_CONNECT:
      return FailureKind::Refused;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FailureKind::NameNotFound;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return FailureKind::ConnectionReset;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
      return FailureKind::Tls;
    default:
      return FailureKind::Network;
  }
}

struct HttpClient::Transfer {
  explicit Transfer(HttpClient* owner) : client(owner) {}
  HttpClient* client;
  std::string body;
  std::string statusLine;
  bool tooLarge = false;
  bool replyBegun = false;
  Clock::time_point lastActivity = Clock::now();
  long long lastBytes = 0;
  // The minimum-speed window: when it began and what had arrived by then.
  Clock::time_point windowStart = Clock::now();
  size_t windowBytes = 0;
  size_t replyBytes = 0;
  // The streamed request body and how far it has been sent.
  const StreamedBody* upload = nullptr;
  uint64_t sent = 0;
  bool fileFailed = false;
};

HttpClient::HttpClient(HttpOptions options, std::stop_token stop) : options_(options), stopToken_(std::move(stop)) {
  platform::InitCurlOnce();
  share_ = curl_share_init();
  if (share_) curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

void HttpClient::Stop() {
  stopped_.store(true);
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool HttpClient::Stopped() const {
  return stopped_.load() || stopToken_.stop_requested();
}

size_t HttpClient::OnRead(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const StreamedBody& b = *t->upload;
  size_t room = size * count, written = 0;
  auto copy = [&](std::string_view part, uint64_t partStart) {
    if (t->sent < partStart || t->sent >= partStart + part.size() || room == 0) return;
    const size_t n = std::min<size_t>(room, part.size() - static_cast<size_t>(t->sent - partStart));
    std::memcpy(data + written, part.data() + (t->sent - partStart), n);
    written += n, room -= n, t->sent += n;
  };
  copy(b.head, 0);
  const uint64_t fileStart = b.head.size(), tailStart = fileStart + b.fileBytes;
  if (room > 0 && t->sent >= fileStart && t->sent < tailStart) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(room, tailStart - t->sent));
    const ssize_t got = ::read(b.fd, data + written, want);
    if (got <= 0) {  // the file shrank or broke while it was sent
      t->fileFailed = true;
      return CURL_READFUNC_ABORT;
    }
    written += static_cast<size_t>(got), room -= static_cast<size_t>(got), t->sent += static_cast<uint64_t>(got);
  }
  copy(b.tail, tailStart);
  return written;
}

size_t HttpClient::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t n = size * count;
  t->replyBytes += n;
  if (t->body.size() + n > t->client->options_.maxReplyBytes) {
    t->tooLarge = true;
    return 0;  // makes libcurl end the transfer with a write error
  }
  t->body.append(data, n);
  t->lastActivity = Clock::now();
  return n;
}

size_t HttpClient::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t n = size * count;
  std::string_view line(data, n);
  // The last status line counts: an interim "100 Continue" may come first.
  if (line.substr(0, 5) == "HTTP/") t->statusLine = TrimLine(line);
  if (!t->replyBegun) {
    t->replyBegun = true;
    t->windowStart = Clock::now();
    t->windowBytes = t->replyBytes;
  }
  t->replyBytes += n;
  t->lastActivity = Clock::now();
  return n;
}

int HttpClient::OnProgress(void* self, long long, long long dlNow, long long, long long ulNow) {
  auto* t = static_cast<Transfer*>(self);
  if (t->client->Stopped()) return 1;
  if (dlNow + ulNow != t->lastBytes) {
    t->lastBytes = dlNow + ulNow;
    t->lastActivity = Clock::now();
  }
  return 0;
}

HttpResult HttpClient::Post(const std::string& url, std::string_view contentType, std::string_view body) {
  return Post(url, contentType, StreamedBody{body, -1, 0, {}});
}

HttpResult HttpClient::Post(const std::string& url, std::string_view contentType, const StreamedBody& body,
                            std::string_view requestTarget) {
  HttpResult result;
  auto fail = [&result](std::string message, platform::FailureKind kind = platform::FailureKind::Network) {
    result.ok = false;
    result.body.clear();
    result.error = std::move(message);
    result.kind = kind;
    return result;
  };
  auto stoppedResult = [&] {
    result.stopped = true;
    return fail("The transfer was stopped.");
  };
  if (Stopped()) return stoppedResult();
  if (!share_ || !multi_) return fail("The HTTP client could not be created.");
  std::stop_callback wakeOnStop(stopToken_, [this] { Stop(); });

  // Declared before the easy handle, so they outlive it.
  Transfer t(this);
  char errorText[CURL_ERROR_SIZE] = {};
  Slist headers;
  auto addHeader = [&headers](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(headers.get(), line.c_str())) {
      headers.release();
      headers.reset(grown);
    }
  };
  addHeader("User-Agent: " + std::string(kUserAgent));
  addHeader("Accept: text/html, */*");
  addHeader("Accept-Encoding: identity");
  addHeader("Connection: keep-alive");
  addHeader("Content-Type: " + std::string(contentType));
  addHeader("Expect:");  // no "100-continue" round trip, and no header the service never saw

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return fail("The HTTP client could not be created.");
  CURL* h = easy.get();

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  const std::string target(requestTarget);
  if (!target.empty()) curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, target.c_str());
  if (body.fd < 0 && body.tail.empty()) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.head.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.head.size()));
  } else {
    t.upload = &body;
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &HttpClient::OnRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &t);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body.head.size() + body.fileBytes + body.tail.size()));
  }
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SHARE, static_cast<CURLSH*>(share_));
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // the cookie engine, with nothing read from disk
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max<long long>(1, options_.connectTimeout.count())));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxReplyBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpClient::OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpClient::OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &HttpClient::OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

  CURLM* multi = static_cast<CURLM*>(multi_);
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return fail("The HTTP client could not start the transfer.");

  enum class End { Done, Stopped, TimedOut, TooSlow, TooLong, MultiError } end = End::Done;
  CURLcode code = CURLE_OK;
  std::string multiError;
  const auto started = Clock::now();
  t.lastActivity = started;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      end = End::MultiError;
      multiError = curl_multi_strerror(mc);
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) code = msg->data.result;
      break;
    }
    if (Stopped()) {
      end = End::Stopped;
      break;
    }
    const auto now = Clock::now();
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - t.lastActivity);
    if (idle >= options_.idleTimeout) {
      end = End::TimedOut;
      break;
    }
    if (now - started >= options_.maxTime) {
      end = End::TooLong;
      break;
    }
    if (t.replyBegun && now - t.windowStart >= options_.lowSpeedWindow) {
      if (t.replyBytes - t.windowBytes < options_.minReplyBytes) {
        end = End::TooSlow;
        break;
      }
      t.windowStart = now;
      t.windowBytes = t.replyBytes;
    }
    const auto untilLimit = std::chrono::duration_cast<std::chrono::milliseconds>(options_.maxTime - (now - started));
    const auto wait = std::min<long long>({(options_.idleTimeout - idle).count(), untilLimit.count() + 1,
                                           options_.lowSpeedWindow.count(), 1000});
    mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(wait, 1)), nullptr);
    if (mc != CURLM_OK) {
      end = End::MultiError;
      multiError = curl_multi_strerror(mc);
      break;
    }
  }
  curl_multi_remove_handle(multi, h);

  switch (end) {
    case End::Stopped:
      return stoppedResult();
    case End::TimedOut:
      return fail("Timed out: no data moved for " + std::to_string(options_.idleTimeout.count()) + " ms.",
                  platform::FailureKind::TimedOut);
    case End::TooSlow:
      return fail("Timed out: the reply came slower than " + std::to_string(options_.minReplyBytes) + " bytes in " +
                      std::to_string(options_.lowSpeedWindow.count()) + " ms.",
                  platform::FailureKind::TimedOut);
    case End::TooLong:
      return fail("Timed out: the request took longer than " + std::to_string(options_.maxTime.count()) + " ms.",
                  platform::FailureKind::TimedOut);
    case End::MultiError:
      return fail(multiError);
    case End::Done:
      break;
  }
  if (code == CURLE_ABORTED_BY_CALLBACK && Stopped()) return stoppedResult();
  if (t.fileFailed) return fail("The local file changed while it was sent.", platform::FailureKind::File);
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return fail("The reply is larger than " + std::to_string(options_.maxReplyBytes) + " bytes.");
  if (code != CURLE_OK)
    return fail(errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code)), CurlFailureKind(code));

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  result.status = status;
  if (status < 200 || status > 299)
    return fail(t.statusLine.empty() ? "HTTP status " + std::to_string(status) : t.statusLine);
  result.ok = true;
  result.body = std::move(t.body);
  return result;
}

}  // namespace kestrum
