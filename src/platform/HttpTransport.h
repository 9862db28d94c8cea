#pragma once
// The one HTTP transport of the core, under the photo-service client and the
// upgrader's downloader. It owns what both need alike: time limits, body
// caps, proxy and TLS settings, stopping a transfer in flight, checked
// libcurl results and the kind of every failure. What goes on the wire
// (forms, ranges, credentials, retries) is the caller's.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FailureText.h"

namespace kestrum::platform {

struct TransportLimits {
  // Time allowed to open the connection; 0 leaves libcurl's default.
  std::chrono::milliseconds connectTimeout{0};
  // No byte moving either way for this long ends the transfer as stalled; 0: never.
  std::chrono::milliseconds idleTimeout{0};
  // Once the reply has begun, fewer than lowSpeedBytes within any
  // lowSpeedWindow ends it too: a trickle would keep resetting the idle
  // limit. 0: no such check.
  std::chrono::milliseconds lowSpeedWindow{0};
  size_t lowSpeedBytes = 0;
  // No transfer takes longer than this in all; 0: no limit.
  std::chrono::milliseconds maxTime{0};
  // A reply body past this ends the transfer; 0: no limit.
  uint64_t maxBodyBytes = 0;
  // Of a reply other than 200 or 206 (whose body is not what was asked
  // for) only this much is passed on, for its message; the rest is never
  // read. 0: all of it.
  size_t errorBodyHead = 0;
  // How long the transfer waits at most before it looks at stopRequested.
  std::chrono::milliseconds checkEvery{1000};
};

enum class ProxyMode {
  None,         // straight to the host, whatever the environment says
  Environment,  // the system's: http_proxy and the rest; on Windows the user's Internet settings
  Named,
};

struct ProxySettings {
  ProxyMode mode = ProxyMode::None;
  std::string server;  // "host:port"
  std::string bypass;  // hosts reached directly: "127.0.0.1,.lan"
  std::string user;    // basic credentials, used when both are set
  std::string password;
};

struct TlsSettings {
  bool verifyPeer = true;  // the chain up to a known authority, dates included
  bool verifyHost = true;  // the certificate names the host
};

struct TransportRequest {
  std::string url;
  std::string protocols = "http,https";
  bool post = false;
  std::string_view body;  // a POST body held in memory
  // A POST body read as it is sent (bodySize bytes in all): fills the buffer
  // and returns the count, or kReadFailed.
  std::function<size_t(char* buffer, size_t room)> readBody;
  uint64_t bodySize = 0;
  // Goes into the request line exactly as it stands, when set.
  std::string requestTarget;
  std::vector<std::string> headers;  // whole lines, "Name: value"
  std::string userAgent, referer;
  bool http10 = false;
  bool followRedirects = false;
  std::string redirectProtocols = "http,https";
  long maxRedirects = 10;
  std::string user, password;  // basic authentication, when either is set
  bool cookies = false;        // keep and send cookies (across the transport's transfers when it shares them)
  bool freshConnection = false;
  size_t receiveBuffer = 0;  // bytes libcurl reads at once; 0: its default
  ProxySettings proxy;
  TlsSettings tls;
  TransportLimits limits;
  // Polled while the transfer waits; true ends it as stopped.
  std::function<bool()> stopRequested;

  static constexpr size_t kReadFailed = ~size_t{0};
};

// What a caller does with what arrives. Every call comes on the thread that
// runs the transfer.
class TransportSink {
 public:
  virtual ~TransportSink() = default;
  // One header line as it arrives, status lines of interim and redirect
  // answers included; false ends the transfer.
  virtual bool OnHeaderLine(std::string_view line) {
    (void)line;
    return true;
  }
  enum class Taken { All, Ended, WriteFailed };
  // A piece of the final reply's body. Ended: the caller has what it needs;
  // WriteFailed: it could not keep the piece (WriteError says why).
  virtual Taken OnBody(const char* data, size_t size) = 0;
  // The errno of a failed write, and the file or folder it was for.
  virtual int WriteError() const { return 0; }
  virtual std::string WriteTarget() const { return {}; }
  // The transfer is set up (nativeHandle is libcurl's easy handle) and is
  // about to start; a socket is being opened; the connection is up and the
  // request goes out.
  virtual void OnCreated(void* nativeHandle) { (void)nativeHandle; }
  virtual void OnConnecting() {}
  virtual void OnConnected() {}
};

enum class TransportEnd {
  Done,          // the exchange ran to its end, whatever the status
  ErrorBodyCut,  // a failure reply, its body cut after its head: as good as Done
  SinkEnded,     // the caller ended it (Taken::Ended or a header line refused)
  WriteFailed,   // the caller could not keep the body
  Stopped,
  Stalled,   // nothing moved for idleTimeout
  TooSlow,   // below the minimum speed
  TooLong,   // past maxTime
  TooLarge,  // the body passed maxBodyBytes
  Failed,    // libcurl ended it: see kind and detail
};

struct TransportResult {
  TransportEnd end = TransportEnd::Failed;
  long status = 0;         // of the final reply; 0 when none arrived
  std::string statusLine;  // the final reply's status line, trimmed
  uint64_t bodyBytes = 0;  // of the final reply, as received
  bool connected = false;  // a connection was made (a stall before it is no stall)
  FailureKind kind = FailureKind::Network;
  std::string detail;  // English words on what ended it, when it did not run to its end

  bool Completed() const { return end == TransportEnd::Done || end == TransportEnd::ErrorBodyCut; }
  // The seller's sentence and the detail (GBK), as every failure is told.
  std::string Describe() const;
};

class HttpTransport {
 public:
  // shareCookies: the cookies of one transfer go back in the next ones of
  // this transport, and live exactly as long as it.
  explicit HttpTransport(bool shareCookies = false);
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // One exchange, on the calling thread; one at a time per transport.
  TransportResult Perform(const TransportRequest& request, TransportSink& sink);

  // Safe from any thread while the transport exists: the transfer in flight
  // ends at once as stopped, and so does every later one.
  void Stop();
  bool Stopped() const { return stopped_.load(); }

  // During Perform, the address of the answer being read (it changes with
  // every redirect followed).
  std::string CurrentUrl() const;

 private:
  struct Transfer;
  std::atomic<bool> stopped_{false};
  bool shareWanted_ = false;
  void* share_ = nullptr;  // CURLSH*
  void* multi_ = nullptr;  // CURLM*
  void* easy_ = nullptr;   // the CURL* of the transfer in flight
};

// The kind of failure a libcurl result code stands for.
FailureKind CurlFailureKind(int curlCode);

// A Location resolved against the address it came from; the location as it
// stands when either does not parse.
std::string ResolveUrl(const std::string& base, const std::string& location);

}  // namespace kestrum::platform
