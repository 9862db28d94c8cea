#pragma once
// The upgrader's downloader: one URL per request, fetched over libcurl on the
// component's worker thread, into memory or into a file, with resumption,
// authentication, proxies and `file:` URLs. Every event but OnRequestCreated,
// OnStatusChange and OnRedirect runs on the UI thread while the worker waits,
// so handlers may touch windows and change the component's settings.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UiDispatcher.h"
#include "upgrader/UpgraderUtils.h"
#include "upgrader/WorkerThread.h"

namespace kestrum::upgrader {

// Holds the credentials of HTTP authentication.
class TauLoginComponent {
 public:
  std::string HTTPUsername;
  std::string HTTPPassword;

  // The stored form "LInfo": one byte N, then N bytes (user-name length, user
  // name, password) each combined by xor with N xor kInfoKey. Empty when there
  // is nothing to keep, or when the two do not fit in N.
  std::string LInfo() const;
  // False (and nothing changed) when the bytes are not such a record.
  bool SetLInfo(std::string_view stored);

  static constexpr unsigned char kInfoKey = 0x6B;
};

enum class TauHTTPAccessType { atPreconfig, atDirect, atUseProxy };

struct TauHTTPProxy {
  TauHTTPAccessType AccessType = TauHTTPAccessType::atPreconfig;
  int ProxyPort = 8080;
  std::string ProxyServer;
  std::string ProxyBypass = "127.0.0.1;";
  std::string ProxyUsername;
  std::string ProxyPassword;

  void Reset() { *this = TauHTTPProxy{}; }
};

struct TauHTTPRange {
  uint32_t StartRange = 0;
  uint32_t EndRange = 0;
};

struct TauHTTPTimeouts {
  uint32_t ConnectTimeout = 0;  // milliseconds; 0 leaves libcurl's default
  uint32_t ReceiveTimeout = 0;
  uint32_t SendTimeout = 0;
};

class TauOutputFileAttributes {
 public:
  TauFileAttributes Complete() const { return complete_; }
  TauFileAttributes Incomplete() const { return incomplete_; }
  void SetComplete(TauFileAttributes value);
  void SetIncomplete(TauFileAttributes value);
  std::function<void()> OnChange;

 private:
  TauFileAttributes complete_ = atrArchive;
  TauFileAttributes incomplete_ = atrArchive | atrTemporary;
};

class TauFileCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read/write file. Opens (creating when missing) or creates anew; can first
// make a read-only file writable and give it its old mode back once open.
class TauFileStream {
 public:
  // Throws TauFileCreateError "Cannot create file <name>".
  TauFileStream(const std::string& fileName, bool createAnew, bool clearReadOnly);
  // An existing file for reading only (a release on a share or a CD); throws
  // TauFileCreateError "Cannot open file <name>: <reason>".
  explicit TauFileStream(const std::string& fileName);
  ~TauFileStream();
  TauFileStream(const TauFileStream&) = delete;
  TauFileStream& operator=(const TauFileStream&) = delete;

  bool Seek(uint64_t position);
  bool Write(const char* data, size_t size);
  // Reads up to size bytes; the count read, 0 at the end or on failure.
  size_t Read(char* data, size_t size);
  uint64_t Size() const;
  const std::string& FileName() const { return fileName_; }
  // The errno of the write that failed (ENOSPC when it wrote nothing), or 0.
  int Error() const { return error_; }

 private:
  std::string fileName_;
  int fd_ = -1;
  uint64_t position_ = 0;
  int error_ = 0;
};

enum TauCacheOption : unsigned {
  coAlwaysReload = 1u << 0,
  coReloadIfNoExpireInformation = 1u << 1,
  coReloadUpdatedObjects = 1u << 2,
  coPragmaNoCache = 1u << 3,
  coNoCacheWrite = 1u << 4,
  coCreateTempFilesIfCantCache = 1u << 5,
  coUseCacheIfNetFail = 1u << 6,
};
using TauCacheOptions = unsigned;

enum TauInternetOption : unsigned {
  ioIgnoreCertificateInvalid = 1u << 0,
  ioIgnoreCertificateDateInvalid = 1u << 1,
  ioIgnoreUnknownCertificateAuthority = 1u << 2,
  ioIgnoreRedirectToHTTP = 1u << 3,
  ioIgnoreRedirectToHTTPS = 1u << 4,
  ioKeepConnection = 1u << 5,
  ioNoAuthentication = 1u << 6,
  ioNoAutoRedirect = 1u << 7,
  ioNoCookies = 1u << 8,
};
using TauInternetOptions = unsigned;

// The text OnStatusChange carries for a status code.
std::string_view StatusText(int code);

struct TauHTTPHeaderInfo {
  long StatusCode = -1;
  std::string RawHeaders, ContentType, ContentLanguage, ContentEncoding;
  uint64_t ContentLength = 0;  // includes the resume start
  std::string Location;
  TDateTime Date = 0, LastModified = 0, Expires = 0;
  std::string ETag;
};

class TauCustomHTTP : public TauLoginComponent {
 public:
  explicit TauCustomHTTP(platform::UiDispatcher& ui);
  virtual ~TauCustomHTTP();
  TauCustomHTTP(const TauCustomHTTP&) = delete;
  TauCustomHTTP& operator=(const TauCustomHTTP&) = delete;

  // Settings, read when a request starts (and the credentials again after a
  // password event).
  std::string URL;
  std::string OutputFileName;  // empty: into memory
  TauOutputFileAttributes OutputFileAttributes;
  std::string AcceptTypes = "text/html, */*";
  std::string UserAgent = "Kestrum upgrader HTTP";
  std::string PostData;
  std::string Referer;
  std::vector<std::string> ExtraHeaders;
  uint8_t RequestMethod = 0;  // 0: POST when PostData is set, else GET; 1: GET; 2: POST
  TauCacheOptions RequestCacheOptions =
      coReloadIfNoExpireInformation | coReloadUpdatedObjects | coCreateTempFilesIfCantCache;
  TauInternetOptions InternetOptions = ioKeepConnection;
  TauHTTPProxy Proxy;
  TauHTTPRange Range;
  TauHTTPTimeouts Timeouts;
  uint32_t TransferBufferSize = 4096;  // 255 and up
  // No byte for this long ends a transfer as stalled, unless a receive or
  // send time-out is set; 0: never.
  uint32_t StallSeconds = 30;
  // Once the answer has begun, fewer than LowSpeedBytes (header lines
  // included) within any LowSpeedSeconds end it too, as a stall: a trickle
  // would keep the idle limit from ever being reached. 0: no such check.
  uint32_t LowSpeedSeconds = 30;
  uint32_t LowSpeedBytes = 1024;
  // No request takes longer than this in all, or it ends as a stall; 0: no limit.
  uint32_t MaxSeconds = 0;
  // Of an error page only this much is kept, for its message.
  static constexpr size_t kErrorBodyLimit = 4096;
  // A body read into memory that grows past this ends the transfer
  // (BodyTooLarge); 0: no limit.
  uint64_t MaxMemoryBody = 0;
  // Progress reaches the UI thread at most this often (and at the end), so a
  // fast transfer does not wait for the screen.
  static constexpr std::chrono::milliseconds kProgressInterval{33};
  bool GoOnline = false;  // no offline mode exists here; kept for the settings' sake
  bool WorkOffline = false;
  TThreadPriority ThreadPriority() const { return thread_->Priority(); }
  void SetThreadPriority(TThreadPriority priority) { thread_->SetPriority(priority); }

  // Events (UI thread unless noted).
  std::function<void(TauCustomHTTP&, const TauHTTPHeaderInfo&, bool& Continue)> OnHeaderInfo;
  std::function<void(TauCustomHTTP&, const std::string& contentType, uint64_t totalSize, uint64_t bytesRead,
                     uint32_t elapsed, uint32_t estimatedLeft, uint8_t percentDone, float rate,
                     const std::string& data)>
      OnTransferProgress;
  std::function<void(TauCustomHTTP&, const std::string& contentType, const std::string& data, uint64_t size)> OnDone;
  std::function<void(TauCustomHTTP&)> OnDownloadRefused;
  std::function<void(TauCustomHTTP&, const std::string& contentType, const std::string& data, uint64_t bytesRead,
                     uint64_t totalSize)>
      OnTransferIncomplete;
  std::function<void(TauCustomHTTP&)> OnNoResponse;
  std::function<void(TauCustomHTTP&, long status, const std::string& data)> OnHTTPError;
  std::function<void(TauCustomHTTP&)> OnNoData;
  std::function<void(TauCustomHTTP&)> OnRequestFailed;
  std::function<void(TauCustomHTTP&)> OnRequestAborted;
  std::function<void(TauCustomHTTP&, const std::string& realm, bool& tryAgain)> OnAuthorizationRequest;
  std::function<void(TauCustomHTTP&, std::string& user, std::string& password, bool& tryAgain)>
      OnProxyAuthenticationRequest;
  std::function<void(TauCustomHTTP&, bool& terminate)> OnWaitTimeoutExpired;
  // Worker thread: must not touch the screen.
  std::function<void(TauCustomHTTP&, void* requestHandle)> OnRequestCreated;
  std::function<void(TauCustomHTTP&, int code, std::string_view text)> OnStatusChange;
  std::function<void(TauCustomHTTP&, const std::string& newUrl)> OnRedirect;

  // False at once while a request is started. With wait, returns when the
  // request has ended (or as the wait limit decides).
  bool StartRequest(uint32_t resumeStart = 0, uint32_t resumeEnd = 0, bool wait = false);
  // Only while the worker runs. Hard: the worker is let go and everything is
  // cleaned up now; soft: the request cleans up at its next check.
  void AbortRequest(bool deleteOutput, bool hard);
  bool Busy() const;
  bool Started() const { return started_; }
  std::string FileNameFromURL() const;
  std::string HostNameFromURL() const;
  // The errno with which writing the current request's output file failed
  // (a full disk, say), or 0: such a transfer ends incomplete.
  int OutputWriteError() const;
  // Whether the current request ended because no byte came for StallSeconds,
  // too few came within LowSpeedSeconds, or it took MaxSeconds; and which.
  bool Stalled() const;
  enum class StallKind { None, Idle, TooSlow, TooLong };
  StallKind StallCause() const;
  // Why the current request got no usable answer from a server it reached
  // (a redirect loop or one to another scheme, a header flood, a length
  // that is no number), in English; empty when it got one or reached none.
  std::string UnusableAnswer() const;
  // Whether the current request ended at MaxMemoryBody.
  bool BodyTooLarge() const;

  // The statistics of the current request.
  long StatusCode() const;
  uint8_t PercentDone() const;
  uint32_t ElapsedTime() const;
  uint32_t EstimatedTimeLeft() const;
  float TransferRate() const;

  TauCustomThread& Thread() { return *thread_; }

 private:
  struct Request;
  struct Transfer;
  enum class Step;

  void RequestRoutine(TauEventThread& worker, const std::shared_ptr<Request>& r);
  void RunHttp(TauEventThread& worker, Request& r);
  void RunLocalFile(TauEventThread& worker, Request& r);
  Step OnHeadersComplete(TauEventThread& worker, Request& r, Transfer& t);
  Step DeliverBody(TauEventThread& worker, Request& r, const char* data, size_t size);
  Step OpenOutput(Request& r);
  void Progress(TauEventThread& worker, Request& r);
  void AbortCleanup(TauEventThread& worker, Request& r);
  void Completion(const std::shared_ptr<Request>& r);

  std::shared_ptr<Request> request_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  bool started_ = false;
  bool busy_ = false;
  // Last, so it goes first: the worker is joined before anything it uses.
  std::unique_ptr<TauCustomThread> thread_;
};

}  // namespace kestrum::upgrader
