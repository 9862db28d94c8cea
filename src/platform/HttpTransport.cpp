/*
 * Runs one HTTP exchange at a time through libcurl for the transport declared in HttpTransport.h.
 * Perform turns a TransportRequest into an easy handle, checking every option, and ties it to a
 * Transfer whose static callbacks pass header lines and body pieces to the TransportSink, count
 * bytes and note activity. It then drives the transport's multi handle in its own loop, which
 * enforces the idle, total-time and minimum-speed limits and watches for a stop. Afterwards the
 * first cause that applies decides the TransportEnd and FailureKind: a cut made by the loop, a
 * stop, then the flags the callbacks set, then libcurl's result code. The cookie share handle, the
 * multi handle and the stop flag last as long as the transport, while easy_ is set only while a
 * handle sits in the multi handle.
 */
#include "platform/HttpTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/CurlGlobal.h"
#include "platform/HttpTransportSystem.h"
#include "platform/TextCodec.h"

namespace kestrum::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Strips trailing CR, LF and spaces only, so "HTTP/1.1 200 OK\r\n" becomes "HTTP/1.1 200 OK".
std::string TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  return std::string(line);
}

// Reads at most three characters after the first space: "HTTP/1.1 404 Not Found" gives 404 and
// "HTTP/2 200" gives 200. A line with no space, or with no digits there, gives 0.
long StatusOf(std::string_view statusLine) {
  const size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return 0;
  return std::strtol(std::string(statusLine.substr(space + 1, 3)).c_str(), nullptr, 10);
}

// Lets a unique_ptr free a whole header list on every return path of Perform.
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// Codes not listed fall to Network. Perform calls this only for a code other than CURLE_OK.
FailureKind CurlFailureKind(int curlCode) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_CONNECT:
      return FailureKind::Refused;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
      return FailureKind::NameNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
      return FailureKind::Proxy;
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

std::string ResolveUrl(const std::string& base, const std::string& location) {
  std::string target = location;
  if (CURLU* u = curl_url()) {
    char* resolved = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &resolved, 0) == CURLUE_OK)
      target = resolved;
    // Runs whether or not resolution succeeded; resolved is still null after a failure, and it is
    // freed only after being copied into target.
    curl_free(resolved);
    curl_url_cleanup(u);
  }
  return target;
}

// The detail is converted from UTF-8 to GBK before it is passed on with the kind.
std::string TransportResult::Describe() const {
  return DescribeFailure(kind, text::GbkFromUtf8(detail));
}

// The state of one exchange, reached from libcurl's callbacks.
struct HttpTransport::Transfer {
  // Perform sets these three pointers before any callback can run, and they point to objects that
  // outlive the transfer.
  HttpTransport* transport = nullptr;
  const TransportRequest* request = nullptr;
  TransportSink* sink = nullptr;
  // The status line and code of the last reply seen, which is the final one once the transfer
  // ends.
  std::string statusLine;
  long status = 0;
  bool replyBegun = false;
  bool connected = false;
  // Moved forward by the header, body, progress and prereq callbacks; the loop in Perform measures
  // idleness from it.
  Clock::time_point lastActivity = Clock::now();
  // The last download-plus-upload total seen by OnProgress, so that only a change in the total
  // counts as activity.
  long long lastBytes = 0;
  // The minimum-speed window: when it began and what had arrived by then.
  Clock::time_point windowStart = Clock::now();
  uint64_t windowBytes = 0;
  // Header and body bytes of every reply, interim ones included; the minimum-speed check counts
  // these.
  uint64_t replyBytes = 0;
  // Body bytes offered to the sink, including a piece the sink refused.
  uint64_t bodyBytes = 0;
  // Each flag records why a callback returned a short count, so Perform can report the real cause
  // instead of libcurl's generic error.
  bool sinkEnded = false, writeFailed = false, tooLarge = false, errorCut = false, readFailed = false;

  // stopRequested is optional and is called only when set.
  bool StopNow() const { return transport->Stopped() || (request->stopRequested && request->stopRequested()); }

  // Any return value other than n makes libcurl abort the transfer.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    const std::string_view line(data, n);
    // The last status line counts: interim answers and redirects come first.
    if (line.substr(0, 5) == "HTTP/") {
      t->statusLine = TrimLine(line);
      t->status = StatusOf(t->statusLine);
    }
    // The speed window restarts at the first header byte, so time spent connecting and uploading
    // never counts as a slow reply.
    if (!t->replyBegun) {
      t->replyBegun = true;
      t->windowStart = Clock::now();
      t->windowBytes = t->replyBytes;
    }
    t->replyBytes += n;
    t->lastActivity = Clock::now();
    // The bytes are counted before the stop check; returning 0 ends the transfer, and Perform then
    // reports it as stopped.
    if (t->StopNow()) return 0;
    if (!t->sink->OnHeaderLine(line)) {
      t->sinkEnded = true;
      return 0;
    }
    return n;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    t->replyBytes += n;
    t->lastActivity = Clock::now();
    if (t->StopNow()) return 0;
    const TransportLimits& limits = t->request->limits;
    // Error-body mode: the status is known and is neither 200 nor 206.
    if (limits.errorBodyHead != 0 && t->status != 200 && t->status != 206) {
      // Wanted for its message only: however much the server would send,
      // a head of it is passed on and the rest never read.
      const uint64_t room = limits.errorBodyHead - std::min<uint64_t>(t->bodyBytes, limits.errorBodyHead);
      const size_t kept = static_cast<size_t>(std::min<uint64_t>(n, room));
      if (kept > 0 && !t->Pass(data, kept)) return 0;
      if (t->bodyBytes >= limits.errorBodyHead) {
        t->errorCut = true;
        return 0;
      }
      return n;
    }
    // Checked before Pass, so the sink never sees a byte past the cap. With a cap of 1000,
    // bodyBytes 900 and n 200, none of the piece is passed on.
    if (limits.maxBodyBytes != 0 && t->bodyBytes + n > limits.maxBodyBytes) {
      t->tooLarge = true;
      return 0;
    }
    return t->Pass(data, n) ? n : 0;
  }

  // Counts n even when the sink refuses it. Ended and WriteFailed each set their own flag.
  bool Pass(const char* data, size_t n) {
    const TransportSink::Taken taken = sink->OnBody(data, n);
    bodyBytes += n;
    if (taken == TransportSink::Taken::All) return true;
    (taken == TransportSink::Taken::Ended ? sinkEnded : writeFailed) = true;
    return false;
  }

  // CURL_READFUNC_ABORT ends the upload; readFailed lets Perform report it as a file failure
  // rather than a network one.
  static size_t OnRead(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t got = t->request->readBody(data, size * count);
    if (got == TransportRequest::kReadFailed) {
      t->readFailed = true;
      return CURL_READFUNC_ABORT;
    }
    return got;
  }

  // A non-zero return aborts. Upload progress counts as activity too, so a long POST is not taken
  // for a stall.
  static int OnProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(self);
    if (t->StopNow()) return 1;
    if (dlNow + ulNow != t->lastBytes) {
      t->lastBytes = dlNow + ulNow;
      t->lastActivity = Clock::now();
    }
    return 0;
  }

  // The sink hears of each socket libcurl opens through this callback, before it is opened.
  static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
    static_cast<Transfer*>(self)->sink->OnConnecting();
    return OpenTransportSocket(address->family, address->socktype, address->protocol);
  }

  // libcurl calls this once a connection is ready and before the request is sent, which is what
  // result.connected reports.
  static int OnPrereq(void* self, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    t->connected = true;
    t->lastActivity = Clock::now();
    t->sink->OnConnected();
    return CURL_PREREQFUNC_OK;
  }
};

// If the share handle cannot be set up, share_ stays null while shareWanted_ stays true, and
// Perform then refuses every request that wants cookies. A null multi_ makes Perform refuse every
// request.
HttpTransport::HttpTransport(bool shareCookies) : shareWanted_(shareCookies) {
  InitCurlOnce();
  if (shareCookies) {
    share_ = curl_share_init();
    if (share_ &&
        curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
      curl_share_cleanup(static_cast<CURLSH*>(share_));
      share_ = nullptr;
    }
  }
  multi_ = curl_multi_init();
}

HttpTransport::~HttpTransport() {
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

// The wakeup makes a waiting curl_multi_poll return at once, so the loop checks StopNow without
// waiting out its interval.
void HttpTransport::Stop() {
  stopped_.store(true);
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// Empty when no transfer is in flight, because easy_ is null then.
std::string HttpTransport::CurrentUrl() const {
  char* url = nullptr;
  if (easy_) curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_EFFECTIVE_URL, &url);
  return url ? std::string(url) : std::string();
}

TransportResult HttpTransport::Perform(const TransportRequest& request, TransportSink& sink) {
  TransportResult result;
  // Sets the end, detail and kind on result and returns a copy of it.
  auto fail = [&result](TransportEnd end, std::string detail, FailureKind kind = FailureKind::Network) {
    result.end = end;
    result.detail = std::move(detail);
    result.kind = kind;
    return result;
  };
  Transfer t;
  t.transport = this;
  t.request = &request;
  t.sink = &sink;
  if (t.StopNow()) return fail(TransportEnd::Stopped, "The transfer was stopped.", FailureKind::Stopped);
  // A request that wants cookies is refused when sharing was asked for but could not be set up,
  // rather than run without the shared jar.
  if (!multi_ || (request.cookies && share_ == nullptr && shareWanted_))
    return fail(TransportEnd::Failed, "The HTTP client could not be created.");

  // Declared before the easy handle, so they outlive it.
  char errorText[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const std::string& line : request.headers) {
    // For a non-empty list, curl_slist_append returns the same head, so the pointer is released
    // before reset to keep reset from freeing the list it is handed back. On failure the old list
    // stays owned and is freed.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) return fail(TransportEnd::Failed, "The HTTP client could not be created.");
    (void)headers.release();
    headers.reset(grown);
  }
  const std::string proxyServer = request.proxy.server;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return fail(TransportEnd::Failed, "The HTTP client could not be created.");
  CURL* h = easy.get();

  // Every setting is checked: one that libcurl refuses would otherwise send
  // something else than asked for.
  CURLcode setup = CURLE_OK;
  // The first refused option sticks in setup, and every later call is skipped.
  auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
  if (!request.requestTarget.empty()) set(CURLOPT_REQUEST_TARGET, request.requestTarget.c_str());
  if (request.post) {
    set(CURLOPT_POST, 1L);
    if (request.readBody) {
      set(CURLOPT_READFUNCTION, &Transfer::OnRead);
      set(CURLOPT_READDATA, &t);
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
    } else {
      // Never null: that would make libcurl read the body from stdin.
      set(CURLOPT_POSTFIELDS, request.body.data() ? request.body.data() : "");
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }
  if (request.http10) set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  if (headers) set(CURLOPT_HTTPHEADER, headers.get());
  if (!request.userAgent.empty()) set(CURLOPT_USERAGENT, request.userAgent.c_str());
  if (!request.referer.empty()) set(CURLOPT_REFERER, request.referer.c_str());
  set(CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  // The redirect protocol list and the redirect count apply only when redirects are followed.
  if (request.followRedirects) {
    set(CURLOPT_REDIR_PROTOCOLS_STR, request.redirectProtocols.c_str());
    set(CURLOPT_MAXREDIRS, request.maxRedirects);
  }
  if (!request.user.empty() || !request.password.empty()) {
    set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    set(CURLOPT_USERNAME, request.user.c_str());
    set(CURLOPT_PASSWORD, request.password.c_str());
  }
  if (request.cookies) {
    if (share_) set(CURLOPT_SHARE, static_cast<CURLSH*>(share_));
    set(CURLOPT_COOKIEFILE, "");  // the cookie engine, with nothing read from disk
  }
  if (request.freshConnection) {
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_FRESH_CONNECT, 1L);
  }
  // For Environment, the system proxy code's result joins the same chain of checks.
  switch (request.proxy.mode) {
    case ProxyMode::None:
      set(CURLOPT_PROXY, "");  // whatever the environment says
      break;
    case ProxyMode::Environment:
      if (setup == CURLE_OK) setup = ApplySystemProxy(h, request.url);
      break;
    case ProxyMode::Named:
      set(CURLOPT_PROXY, proxyServer.c_str());
      set(CURLOPT_NOPROXY, request.proxy.bypass.c_str());
      break;
  }
  // Keeps the proxy's reply to CONNECT away from OnHeader, so the sink and the status see only the
  // host's replies.
  if (request.proxy.mode != ProxyMode::None) {
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Unlike host authentication, where either value is enough, proxy credentials are sent only
    // when both are set.
    if (!request.proxy.user.empty() && !request.proxy.password.empty()) {
      set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      set(CURLOPT_PROXYUSERNAME, request.proxy.user.c_str());
      set(CURLOPT_PROXYPASSWORD, request.proxy.password.c_str());
    }
  }
  if (setup == CURLE_OK) setup = ApplyTlsSettings(h, request.tls);
  const TransportLimits& limits = request.limits;
  if (limits.connectTimeout.count() > 0)
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
  // Refused from the announced length, before any byte of the body.
  if (limits.maxBodyBytes != 0) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
  if (request.receiveBuffer != 0) set(CURLOPT_BUFFERSIZE, static_cast<long>(request.receiveBuffer));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  set(CURLOPT_WRITEDATA, &t);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  set(CURLOPT_XFERINFODATA, &t);
  set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
  set(CURLOPT_OPENSOCKETDATA, &t);
  set(CURLOPT_PREREQFUNCTION, &Transfer::OnPrereq);
  set(CURLOPT_PREREQDATA, &t);
  set(CURLOPT_ERRORBUFFER, errorText);
  // A setup failure returns before the sink hears of the handle or the transfer starts.
  if (setup != CURLE_OK)
    return fail(TransportEnd::Failed, std::string("The transfer could not be set up: ") + curl_easy_strerror(setup));
  sink.OnCreated(h);

  CURLM* multi = static_cast<CURLM*>(multi_);
  if (curl_multi_add_handle(multi, h) != CURLM_OK)
    return fail(TransportEnd::Failed, "The HTTP client could not start the transfer.");
  // From here until the handle is removed, CurrentUrl can report the handle's address.
  easy_ = h;

  enum class Cut { None, Stopped, Stalled, TooSlow, TooLong, MultiError } cut = Cut::None;
  CURLcode code = CURLE_OK;
  std::string multiError;
  const auto started = Clock::now();
  t.lastActivity = started;
  // An unset limit becomes the largest duration, so its comparison can never trip.
  const auto never = std::chrono::milliseconds::max();
  auto orNever = [never](std::chrono::milliseconds limit) { return limit.count() > 0 ? limit : never; };
  const auto idleLimit = orNever(limits.idleTimeout), timeLimit = orNever(limits.maxTime);
  const auto speedWindow = orNever(limits.lowSpeedWindow);
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      cut = Cut::MultiError;
      multiError = curl_multi_strerror(mc);
      break;
    }
    // No handle left running means the exchange is over; all messages are drained, and the result
    // code is kept only for this handle.
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) code = msg->data.result;
      break;
    }
    if (t.StopNow()) {
      cut = Cut::Stopped;
      break;
    }
    const auto now = Clock::now();
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - t.lastActivity);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
    // For example, with an idleTimeout of 30000 ms, a gap of 30 s with no header, body or progress
    // change ends the transfer as stalled.
    if (idle >= idleLimit) {
      cut = Cut::Stalled;
      break;
    }
    if (took >= timeLimit) {
      cut = Cut::TooLong;
      break;
    }
    // For example, with a 10000 ms window and 1000 bytes: once the reply has begun and 10 s have
    // passed, fewer than 1000 new reply bytes end it as too slow; otherwise a new window starts
    // now from the current count.
    if (t.replyBegun && speedWindow != never && now - t.windowStart >= speedWindow) {
      if (t.replyBytes - t.windowBytes < limits.lowSpeedBytes) {
        cut = Cut::TooSlow;
        break;
      }
      t.windowStart = now;
      t.windowBytes = t.replyBytes;
    }
    // The wait is capped by the idle time left, the total time left plus 1 ms (so the next check
    // lands past the limit) and the speed window. For example, checkEvery 1000 with 600 ms of idle
    // time left gives 600. The wait is never below 1 ms.
    auto wait = limits.checkEvery.count() > 0 ? limits.checkEvery : std::chrono::milliseconds(1000);
    if (idleLimit != never) wait = std::min(wait, idleLimit - idle);
    if (timeLimit != never) wait = std::min(wait, timeLimit - took + std::chrono::milliseconds(1));
    if (speedWindow != never) wait = std::min(wait, speedWindow);
    mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(wait.count(), 1)), nullptr);
    if (mc != CURLM_OK) {
      cut = Cut::MultiError;
      multiError = curl_multi_strerror(mc);
      break;
    }
  }
  // The handle is removed before its info is read; the unique_ptr frees it on return.
  curl_multi_remove_handle(multi, h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  // libcurl may report 0 after a callback has aborted the transfer; the code taken from the last
  // status line fills in.
  if (result.status == 0) result.status = t.status;
  result.statusLine = t.statusLine;
  result.bodyBytes = t.bodyBytes;
  result.connected = t.connected;
  easy_ = nullptr;

  // A cut made by the loop wins over any flag the callbacks set.
  switch (cut) {
    case Cut::Stopped:
      return fail(TransportEnd::Stopped, "The transfer was stopped.", FailureKind::Stopped);
    case Cut::Stalled:
      return fail(TransportEnd::Stalled,
                  "Timed out: no data moved for " + std::to_string(limits.idleTimeout.count()) + " ms.",
                  FailureKind::TimedOut);
    case Cut::TooSlow:
      return fail(TransportEnd::TooSlow,
                  "Timed out: the reply came slower than " + std::to_string(limits.lowSpeedBytes) + " bytes in " +
                      std::to_string(limits.lowSpeedWindow.count()) + " ms.",
                  FailureKind::TimedOut);
    case Cut::TooLong:
      return fail(TransportEnd::TooLong,
                  "Timed out: the request took longer than " + std::to_string(limits.maxTime.count()) + " ms.",
                  FailureKind::TimedOut);
    case Cut::MultiError:
      return fail(TransportEnd::Failed, multiError);
    case Cut::None:
      break;
  }
  // A callback that ended the transfer says why, not libcurl's "write error".
  if (code != CURLE_OK && t.StopNow())
    return fail(TransportEnd::Stopped, "The transfer was stopped.", FailureKind::Stopped);
  // The detail uses the errno text when the sink gives one, followed by the target file or folder.
  if (t.writeFailed) {
    const int err = sink.WriteError();
    std::string detail = err != 0 ? std::strerror(err) : "The body could not be written.";
    if (const std::string target = sink.WriteTarget(); !target.empty()) detail += ": " + target;
    return fail(TransportEnd::WriteFailed, detail, err != 0 ? FileFailureKind(err) : FailureKind::File);
  }
  // Ending at the sink's request carries no detail.
  if (t.sinkEnded) {
    result.end = TransportEnd::SinkEnded;
    return result;
  }
  if (t.errorCut) {
    result.end = TransportEnd::ErrorBodyCut;
    return result;
  }
  // Covers both the cut made in OnBody and libcurl's refusal based on the announced length.
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return fail(TransportEnd::TooLarge, "The reply is larger than " + std::to_string(limits.maxBodyBytes) + " bytes.");
  if (t.readFailed) return fail(TransportEnd::Failed, "The request body could not be read.", FailureKind::File);
  // libcurl's error buffer is preferred, as it is more specific than the generic text for the
  // code.
  if (code != CURLE_OK) {
    std::string detail = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
    FailureKind kind = CurlFailureKind(code);
    // Only the named proxy is ever connected to: a refusal is its.
    if (kind == FailureKind::Refused && request.proxy.mode == ProxyMode::Named) kind = FailureKind::Proxy;
    // What came before the cut, so the seller sees how far it got.
    if (kind == FailureKind::ConnectionReset && result.status != 0)
      detail += " (" + std::to_string(result.bodyBytes) + " bytes received)";
    return fail(TransportEnd::Failed, std::move(detail), kind);
  }
  result.end = TransportEnd::Done;
  return result;
}

}  // namespace kestrum::platform
