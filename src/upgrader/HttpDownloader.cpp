#include "upgrader/HttpDownloader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/HttpTransport.h"
#include "platform/SystemFile.h"
#include "upgrader/UpgraderSystem.h"

namespace kestrum::upgrader {
namespace {

using Clock = std::chrono::steady_clock;

// A memory stream is pre-sized to the announced length, but never beyond
// this: a lying Content-Length must not take the memory with it.
constexpr uint64_t kMaxPresize = uint64_t{16} << 20;

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// "127.0.0.1; *.lan <local>" in the list form libcurl takes.
std::string NoProxyList(std::string_view bypass) {
  std::string out;
  size_t at = 0;
  while (at < bypass.size()) {
    const size_t end = std::min(bypass.find_first_of("; ,", at), bypass.size());
    std::string_view entry = bypass.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    std::string host(entry);
    if (host == "<local>") host = "localhost";
    if (host.size() > 2 && host.compare(0, 2, "*.") == 0) host.erase(0, 1);
    if (!out.empty()) out += ',';
    out += host;
  }
  return out;
}

struct AbortSignal {};

// Raises an event through a copy of its handler: the handler may destroy the
// component, and the member holding it with it.
template <class Handler, class... Args>
void Raise(const Handler& handler, Args&&... args) {
  if (!handler) return;
  Handler copy = handler;
  copy(std::forward<Args>(args)...);
}

}  // namespace

std::string_view StatusText(int code) {
  switch (code) {
    case 10:
      return "Resolving name";
    case 11:
      return "Name resolved";
    case 20:
      return "Connecting to server";
    case 21:
      return "Connected";
    case 30:
      return "Sending Request";
    case 31:
      return "Request sent";
    case 40:
      return "Receiving response";
    case 41:
      return "Response received";
    case 42:
      return "CTL Response received";
    case 43:
      return "Prefetch";
    case 50:
      return "Closing connection";
    case 51:
      return "Connection closed";
    case 60:
      return "Handle created";
    case 70:
      return "Handle closing";
    case 100:
      return "Request complete";
    case 110:
      return "Redirect";
    case 120:
      return "Intermediate response";
    case 200:
      return "State change";
    default:
      return "Unknown status";
  }
}

std::string TauLoginComponent::LInfo() const {
  if (HTTPUsername.empty() && HTTPPassword.empty()) return {};
  const size_t n = HTTPUsername.size() + HTTPPassword.size() + 1;
  // One length byte holds at most 255; longer credentials are not kept
  // rather than kept wrong.
  if (n > 255) return {};
  const auto mask = static_cast<unsigned char>(n ^ kInfoKey);
  std::string out(1, static_cast<char>(n));
  std::string plain(1, static_cast<char>(HTTPUsername.size()));
  plain += HTTPUsername;
  plain += HTTPPassword;
  for (char c : plain) out += static_cast<char>(static_cast<unsigned char>(c) ^ mask);
  return out;
}

bool TauLoginComponent::SetLInfo(std::string_view stored) {
  if (stored.empty()) return false;
  const auto n = static_cast<unsigned char>(stored[0]);
  if (n == 0 || stored.size() != size_t{n} + 1) return false;
  const auto mask = static_cast<unsigned char>(n ^ kInfoKey);
  std::string plain;
  for (char c : stored.substr(1)) plain += static_cast<char>(static_cast<unsigned char>(c) ^ mask);
  const auto userLength = static_cast<unsigned char>(plain[0]);
  if (size_t{userLength} + 1 > plain.size()) return false;
  HTTPUsername = plain.substr(1, userLength);
  HTTPPassword = plain.substr(1 + userLength);
  return true;
}

void TauOutputFileAttributes::SetComplete(TauFileAttributes value) {
  if (value == complete_) return;
  complete_ = value;
  if (OnChange) OnChange();
}

void TauOutputFileAttributes::SetIncomplete(TauFileAttributes value) {
  if (value == incomplete_) return;
  incomplete_ = value;
  if (OnChange) OnChange();
}

TauFileStream::TauFileStream(const std::string& fileName, bool createAnew, bool) : fileName_(fileName) {
  // Never through a link put at the name while the program runs; a
  // read-only or hidden file is written all the same.
  fd_ = OpenDownloadFile(fileName, createAnew);
  if (fd_ < 0) throw TauFileCreateError("Cannot create file " + fileName);
}

TauFileStream::TauFileStream(const std::string& fileName) : fileName_(fileName) {
  fd_ = platform::OpenFile(platform::PathFromUtf8(fileName), platform::kOpenRead);
  platform::FileStatus status;
  if (fd_ >= 0 && (platform::StatFile(fd_, status) != 0 || !status.regular)) {
    platform::CloseFile(fd_);
    fd_ = -1;
    errno = EISDIR;
  }
  if (fd_ < 0) throw TauFileCreateError("Cannot open file " + fileName + ": " + std::strerror(errno));
}

TauFileStream::~TauFileStream() {
  if (fd_ >= 0) platform::CloseFile(fd_);
}

bool TauFileStream::Seek(uint64_t position) {
  position_ = position;
  return true;
}

bool TauFileStream::Write(const char* data, size_t size) {
  while (size > 0) {
    const int64_t n = platform::WriteFileAt(fd_, data, size, position_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    position_ += static_cast<uint64_t>(n);
  }
  return true;
}

size_t TauFileStream::Read(char* data, size_t size) {
  size_t total = 0;
  while (total < size) {
    const int64_t n = platform::ReadFileAt(fd_, data + total, size - total, position_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
    position_ += static_cast<uint64_t>(n);
  }
  return total;
}

uint64_t TauFileStream::Size() const {
  platform::FileStatus status;
  return platform::StatFile(fd_, status) == 0 ? status.size : 0;
}

// One request: the settings as they were at its start, and what it found.
struct TauCustomHTTP::Request : std::enable_shared_from_this<TauCustomHTTP::Request> {
  std::string url, outputFileName, acceptTypes, userAgent, postData, referer;
  std::vector<std::string> extraHeaders;
  uint8_t method = 0;
  TauCacheOptions cacheOptions = 0;
  TauInternetOptions internetOptions = 0;
  TauHTTPProxy proxy;
  TauHTTPRange range;
  TauHTTPTimeouts timeouts;
  size_t bufferSize = 4096;
  TauFileAttributes complete = atrArchive, incomplete = atrArchive;
  bool hasHeaderHandler = false, hasAuthHandler = false, hasProxyAuthHandler = false, hasProgressHandler = false;
  std::string user, password;

  long status = -1;
  uint64_t contentLength = 0, bytesReceived = 0, resumeStart = 0, resumeEnd = 0;
  Clock::time_point start = Clock::now();
  bool cont = true;
  bool success = false;
  bool decided = false;     // success was settled before the body ended
  bool probing416 = false;  // the follow-up request of a 416 answer
  bool comparing = false;   // the first block is still to be compared
  bool hasStream = false;
  bool failedByException = false;
  std::atomic<bool> aborted{false};
  std::atomic<bool> outputCreated{false};
  std::atomic<bool> deleteOnAbort{false};
  std::atomic<bool> fileDisposed{false};
  std::atomic<int> writeError{0};
  std::atomic<bool> stalled{false};
  std::atomic<int> stallKind{0};  // a TauCustomHTTP::StallKind
  std::string unusableAnswer;     // written by the worker before its completion is told
  std::atomic<bool> tooLarge{false};
  uint64_t maxMemoryBody = 0;
  Clock::time_point lastProgress{};
  bool transferOk = true;  // a cut or a failed write is no success
  uint32_t stallSeconds = 30;
  uint32_t lowSpeedSeconds = 0, lowSpeedBytes = 0, maxSeconds = 0;
  std::unique_ptr<TauFileStream> file;
  std::string memory;

  TauHTTPHeaderInfo headers;
  std::atomic<uint8_t> percentDone{0};
  std::atomic<uint32_t> elapsed{0}, left{0};
  std::atomic<float> rate{-1};

  std::string DataText() const { return file ? std::string() : memory; }
  // Deletes the output file once, whoever asks first.
  void DisposeFile() {
    if (outputCreated.load() && !fileDisposed.exchange(true))
      platform::RemoveFileName(platform::PathFromUtf8(outputFileName));
  }
};

enum class TauCustomHTTP::Step { Proceed, Retry, Restart, End };

// One libcurl exchange of a request.
struct TauCustomHTTP::Transfer {
  TauCustomHTTP* owner = nullptr;
  TauEventThread* worker = nullptr;
  Request* request = nullptr;
  long code = 0;  // of the header block being read
  std::vector<std::string> lines;
  bool headersDone = false;  // the final header block has arrived
  bool processed = false;    // and has been acted on
  Step step = Step::Proceed;

  std::string Header(std::string_view name) const {
    for (const std::string& line : lines) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos && SameText(TrimView(std::string_view(line).substr(0, colon)), name))
        return std::string(TrimView(std::string_view(line).substr(colon + 1)));
    }
    return {};
  }
  bool HasHeader(std::string_view name) const {
    for (const std::string& line : lines) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos && SameText(TrimView(std::string_view(line).substr(0, colon)), name)) return true;
    }
    return false;
  }
  void Status(int code) const {
    if (owner->OnStatusChange && !worker->Abandoned()) owner->OnStatusChange(*owner, code, StatusText(code));
  }
};

TauCustomHTTP::TauCustomHTTP(platform::UiDispatcher& ui) : thread_(std::make_unique<TauCustomThread>(ui)) {}

TauCustomHTTP::~TauCustomHTTP() {
  alive_->store(false);
  // Stops every notification and joins the worker while all it uses is here.
  thread_.reset();
}

bool TauCustomHTTP::Busy() const {
  return thread_->Executing();
}

long TauCustomHTTP::StatusCode() const {
  return request_ ? request_->status : -1;
}
uint8_t TauCustomHTTP::PercentDone() const {
  return request_ ? request_->percentDone.load() : 0;
}
uint32_t TauCustomHTTP::ElapsedTime() const {
  return request_ ? request_->elapsed.load() : 0;
}
uint32_t TauCustomHTTP::EstimatedTimeLeft() const {
  return request_ ? request_->left.load() : 0;
}
float TauCustomHTTP::TransferRate() const {
  return request_ ? request_->rate.load() : -1;
}

int TauCustomHTTP::OutputWriteError() const {
  return request_ ? request_->writeError.load() : 0;
}

bool TauCustomHTTP::Stalled() const {
  return request_ && request_->stalled.load();
}

std::string TauCustomHTTP::UnusableAnswer() const {
  return request_ ? request_->unusableAnswer : std::string();
}

TauCustomHTTP::StallKind TauCustomHTTP::StallCause() const {
  return request_ && request_->stalled.load() ? static_cast<StallKind>(request_->stallKind.load()) : StallKind::None;
}

bool TauCustomHTTP::BodyTooLarge() const {
  return request_ && request_->tooLarge.load();
}

std::string TauCustomHTTP::FileNameFromURL() const {
  return LastURLElement(SplitURL(URL).path);
}

std::string TauCustomHTTP::HostNameFromURL() const {
  return SplitURL(URL).host;
}

bool TauCustomHTTP::StartRequest(uint32_t resumeStart, uint32_t resumeEnd, bool wait) {
  if (started_) return false;
  auto r = std::make_shared<Request>();
  r->url = URL.find("://") == std::string::npos ? "http://" + URL : URL;
  r->outputFileName = OutputFileName;
  r->acceptTypes = AcceptTypes;
  r->userAgent = UserAgent;
  r->postData = PostData;
  r->referer = Referer;
  r->extraHeaders = ExtraHeaders;
  r->method = RequestMethod;
  r->cacheOptions = RequestCacheOptions;
  r->internetOptions = InternetOptions;
  r->proxy = Proxy;
  r->range = Range;
  r->timeouts = Timeouts;
  r->bufferSize = std::max<uint32_t>(TransferBufferSize, 255);
  r->complete = OutputFileAttributes.Complete();
  r->incomplete = OutputFileAttributes.Incomplete();
  r->hasHeaderHandler = static_cast<bool>(OnHeaderInfo);
  r->hasAuthHandler = static_cast<bool>(OnAuthorizationRequest);
  r->hasProxyAuthHandler = static_cast<bool>(OnProxyAuthenticationRequest);
  r->hasProgressHandler = static_cast<bool>(OnTransferProgress);
  r->user = HTTPUsername;
  r->password = HTTPPassword;
  r->resumeStart = resumeStart;
  r->resumeEnd = resumeEnd;
  r->stallSeconds = StallSeconds;
  r->lowSpeedSeconds = LowSpeedSeconds;
  r->lowSpeedBytes = LowSpeedBytes;
  r->maxSeconds = MaxSeconds;
  r->maxMemoryBody = MaxMemoryBody;

  request_ = r;
  busy_ = started_ = true;
  thread_->SetJob([this, r](TauEventThread& worker) { RequestRoutine(worker, r); });
  thread_->SetExceptionHook([this, r](std::exception_ptr) {
    r->failedByException = true;
    Raise(OnRequestFailed, *this);
  });
  thread_->SetCompletionHook([this, r] { Completion(r); });
  thread_->OnWaitTimeoutExpired = [this, r, alive = alive_](TauCustomThread&, bool& terminate) {
    Raise(OnWaitTimeoutExpired, *this, terminate);
    if (!terminate || !alive->load()) return;
    // The abandoned worker closes its own handles and stream.
    r->aborted = true;
    busy_ = started_ = false;
  };
  const bool oldWait = thread_->WaitThread;
  if (wait) thread_->WaitThread = true;
  auto alive = alive_;  // a handler run during the wait may destroy the component
  const bool result = thread_->Run();
  if (alive->load()) thread_->WaitThread = oldWait;
  return result;
}

void TauCustomHTTP::AbortRequest(bool deleteOutput, bool hard) {
  auto r = request_;
  if (!started_ || !r || r->aborted.load()) return;
  r->deleteOnAbort = deleteOutput;
  if (!hard) {
    thread_->Terminate();
    return;
  }
  r->aborted = true;
  thread_->Kill();
  busy_ = started_ = false;
  if (r->outputCreated.load()) {
    if (deleteOutput)
      r->DisposeFile();
    else if (r->incomplete != atrArchive)
      SetFileAttributes(r->outputFileName, r->incomplete);
  }
  Raise(OnRequestAborted, *this);
}

void TauCustomHTTP::RequestRoutine(TauEventThread& worker, const std::shared_ptr<Request>& request) {
  Request& r = *request;
  auto check = [&] {
    if (worker.Terminated()) throw AbortSignal{};
  };
  try {
    r.start = Clock::now();
    const UrlParts parts = SplitURL(r.url);
    if (!parts.ok) return;  // no response: status stays -1
    // What the address writes is used; what it leaves out comes from
    // HTTPUsername / HTTPPassword.
    if (!parts.user.empty()) r.user = parts.user;
    if (!parts.password.empty()) r.password = parts.password;
    check();
    if (parts.scheme == "file")
      RunLocalFile(worker, r);
    else
      RunHttp(worker, r);
    check();
    if (!r.decided)
      r.success = (r.status == 200 || r.status == 206) &&
                  (r.contentLength == 0 || r.bytesReceived == r.contentLength) && r.transferOk &&
                  r.writeError.load() == 0;
  } catch (const AbortSignal&) {
    AbortCleanup(worker, r);
  }
}

void TauCustomHTTP::AbortCleanup(TauEventThread& worker, Request& r) {
  r.aborted = true;
  const bool hadFile = static_cast<bool>(r.file);
  r.file.reset();
  if (worker.Abandoned()) {
    // A hard abort has told everyone already, and a handler may still be
    // reading the memory stream; only a file this worker made after that is
    // still to go.
    if (r.deleteOnAbort.load()) r.DisposeFile();
    return;
  }
  r.memory = std::string();
  if (hadFile && r.incomplete != atrArchive) SetFileAttributes(r.outputFileName, r.incomplete);
  worker.Synchronize([this, &r] {
    if (request_.get() == &r) busy_ = started_ = false;
    if (r.deleteOnAbort.load()) r.DisposeFile();
    Raise(OnRequestAborted, *this);  // last: it may destroy the component
  });
}

void TauCustomHTTP::RunLocalFile(TauEventThread& worker, Request& r) {
  const UrlParts parts = SplitURL(r.url);
  std::unique_ptr<TauFileStream> in;
  std::string why;
  try {
    in = std::make_unique<TauFileStream>(parts.path);
  } catch (const TauFileCreateError& e) {
    why = e.what();
  }
  Transfer t;
  t.owner = this;
  t.worker = &worker;
  t.request = &r;
  if (!in) {
    r.status = 404;
    r.contentLength = 0;
  } else {
    r.status = 200;
    const uint64_t size = in->Size();
    const uint64_t from = std::min<uint64_t>(r.resumeStart ? r.resumeStart : r.range.StartRange, size);
    in->Seek(from);
    // What is left to read, so a start position does not make a whole file
    // look short.
    r.contentLength = size - from;
    t.lines.push_back("Content-Length: " + std::to_string(r.contentLength));
    // As a server that resumes would say, so the file being written is continued.
    if (from > 0)
      t.lines.push_back("Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
                        std::to_string(size));
  }
  t.code = r.status;
  t.headersDone = true;
  t.processed = true;
  const Step step = OnHeadersComplete(worker, r, t);
  if (!in) {
    r.memory = why;  // the error body names the file and the reason
    return;
  }
  // A resume that cannot go on (the file is shorter, or differs) starts over
  // from the beginning, as over HTTP; resumeStart is 0 by then.
  if (step == Step::Restart && r.resumeStart == 0) return RunLocalFile(worker, r);
  if (step != Step::Proceed) return;
  std::vector<char> buffer(r.bufferSize);
  for (;;) {
    if (worker.Terminated()) throw AbortSignal{};
    const size_t n = in->Read(buffer.data(), buffer.size());
    if (n == 0) break;
    const Step delivered = DeliverBody(worker, r, buffer.data(), n);
    if (delivered == Step::Restart && r.resumeStart == 0) {
      in.reset();
      return RunLocalFile(worker, r);
    }
    if (delivered != Step::Proceed) break;
  }
}

TauCustomHTTP::Step TauCustomHTTP::OnHeadersComplete(TauEventThread& worker, Request& r, Transfer& t) {
  r.status = t.code;
  t.Status(41);
  if (r.probing416) {
    r.probing416 = false;
    if (r.status == 200 || r.status == 206) {
      const uint64_t full = std::strtoull(t.Header("Content-Length").c_str(), nullptr, 10);
      if (full != r.resumeStart) {
        // The file on the server changed: fetch it whole again.
        r.status = -1;
        r.resumeStart = 0;
        return Step::Restart;
      }
      r.success = r.decided = true;  // already complete: nothing to fetch
      return Step::End;
    }
    r.status = 416;
    return Step::End;
  }
  if (r.status == 401 && r.hasAuthHandler && !(r.internetOptions & ioNoAuthentication)) {
    const std::string challenge = t.Header("WWW-Authenticate");
    const size_t at = challenge.find("=\"");
    std::string realm;
    if (at != std::string::npos) {
      realm = challenge.substr(at + 2);
      if (!realm.empty()) realm.pop_back();
    }
    r.headers.ContentType = realm;
    // What a handler gets by reference lives on the heap: a handler that
    // aborts hard lets this thread go on while it still runs.
    struct Ask {
      std::string realm;
      bool tryAgain = false;
      std::string user, password;
    };
    auto ask = std::make_shared<Ask>();
    ask->realm = realm;
    worker.Synchronize([this, alive = alive_, ask] {
      Raise(OnAuthorizationRequest, *this, ask->realm, ask->tryAgain);
      if (!alive->load()) return;
      ask->user = HTTPUsername;
      ask->password = HTTPPassword;
    });
    if (worker.Terminated()) return Step::End;
    r.user = ask->user;
    r.password = ask->password;
    if (ask->tryAgain) return Step::Retry;
  }
  if (r.status == 407 && r.hasProxyAuthHandler) {
    struct Ask {
      bool tryAgain = false;
      std::string user, password;
    };
    auto ask = std::make_shared<Ask>();
    worker.Synchronize([this, alive = alive_, ask] {
      Raise(OnProxyAuthenticationRequest, *this, Proxy.ProxyUsername, Proxy.ProxyPassword, ask->tryAgain);
      if (!alive->load()) return;
      ask->user = Proxy.ProxyUsername;
      ask->password = Proxy.ProxyPassword;
    });
    if (worker.Terminated()) return Step::End;
    r.proxy.ProxyUsername = ask->user;
    r.proxy.ProxyPassword = ask->password;
    if (ask->tryAgain) return Step::Retry;
  }
  if (r.status == 416 && r.resumeStart != 0) {
    r.probing416 = true;
    return Step::Retry;
  }

  r.headers.StatusCode = r.status;
  r.headers.ContentType = t.Header("Content-Type");
  r.contentLength = std::strtoull(t.Header("Content-Length").c_str(), nullptr, 10);
  if (!t.HasHeader("Content-Range")) r.resumeStart = 0;
  if (r.hasHeaderHandler) {
    TauHTTPHeaderInfo& h = r.headers;
    for (const std::string& line : t.lines) h.RawHeaders += line + "\r\n";
    h.ContentLanguage = t.Header("Content-Language");
    h.ContentEncoding = t.Header("Content-Encoding");
    h.ContentLength = r.contentLength + r.resumeStart;
    h.Location = t.Header("Location");
    h.ETag = t.Header("ETag");
    h.Date = ParseHTTPDate(t.Header("Date"));
    h.LastModified = ParseHTTPDate(t.Header("Last-Modified"));
    h.Expires = ParseHTTPDate(t.Header("Expires"));
    auto info = std::make_shared<std::pair<TauHTTPHeaderInfo, bool>>(h, true);
    worker.Synchronize([this, info] { Raise(OnHeaderInfo, *this, info->first, info->second); });
    if (worker.Terminated()) return Step::End;
    r.cont = info->second;
    if (!r.cont) return Step::End;
  }
  return OpenOutput(r);
}

TauCustomHTTP::Step TauCustomHTTP::OpenOutput(Request& r) {
  if ((r.status == 200 || r.status == 206) && !r.outputFileName.empty()) {
    const bool resuming = r.resumeStart > 0;
    try {
      r.file = std::make_unique<TauFileStream>(r.outputFileName, !resuming, true);
    } catch (const TauFileCreateError&) {
      r.file.reset();
    }
    if (!r.file) {
      r.success = r.decided = true;  // ends without a data stream, never in memory instead
      return Step::End;
    }
    if (r.file) {
      r.outputCreated = true;
      // A resume start past the end of the file cannot be continued from;
      // asking again with the same start would loop for ever.
      if (resuming && (r.file->Size() < r.resumeStart || !r.file->Seek(r.resumeStart))) {
        r.file.reset();
        r.status = -1;
        r.resumeStart = 0;
        return Step::Restart;
      }
      if (r.incomplete != atrArchive) SetFileAttributes(r.outputFileName, r.incomplete);
      r.comparing = resuming;
      r.hasStream = true;
      return Step::Proceed;
    }
  }
  r.memory.clear();
  const bool errorPage = r.status != 200 && r.status != 206;
  r.memory.reserve(static_cast<size_t>(std::min(r.contentLength, errorPage ? kErrorBodyLimit : kMaxPresize)));
  r.hasStream = true;
  return Step::Proceed;
}

TauCustomHTTP::Step TauCustomHTTP::DeliverBody(TauEventThread& worker, Request& r, const char* data, size_t size) {
  while (size > 0) {
    if (worker.Terminated()) return Step::End;
    if (r.comparing) {
      // The block that overlaps what the file holds is checked, not written.
      r.comparing = false;
      const size_t n = std::min(size, r.bufferSize);
      std::string existing(n, '\0');
      const size_t got = r.file->Read(existing.data(), n);
      r.bytesReceived += n;
      if (got != n || std::memcmp(existing.data(), data, n) != 0) {
        r.file.reset();
        r.status = -1;
        r.resumeStart = 0;
        r.bytesReceived = 0;
        return Step::Restart;
      }
      data += n;
      size -= n;
      continue;
    }
    // The whole piece is one write: progress is told at screen rate, not per block.
    const size_t n = size;
    if (r.file) {
      if (!r.file->Write(data, n)) {
        r.writeError = r.file->Error();
        return Step::End;
      }
    } else {
      if (r.maxMemoryBody != 0 && r.memory.size() + n > r.maxMemoryBody) {
        r.tooLarge = true;
        return Step::End;
      }
      r.memory.append(data, n);
    }
    r.bytesReceived += n;
    data += n;
    size -= n;
    if (r.hasProgressHandler) Progress(worker, r);
  }
  return Step::Proceed;
}

void TauCustomHTTP::Progress(TauEventThread& worker, Request& r) {
  const uint64_t total = r.contentLength + r.resumeStart;
  const uint64_t read = r.bytesReceived + r.resumeStart;
  // Each report waits for the UI thread: a few dozen a second is all a
  // screen shows, and the last block is always reported.
  const auto now = Clock::now();
  if (read != total && now - r.lastProgress < kProgressInterval) return;
  r.lastProgress = now;
  const double percent = total ? std::round(100.0 * static_cast<double>(read) / static_cast<double>(total)) : 0;
  r.percentDone = percent > 255 ? 0 : static_cast<uint8_t>(percent);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - r.start).count();
  const uint32_t elapsed = static_cast<uint32_t>(ms / 1000);
  r.elapsed = elapsed;
  double estimate = 0;
  if (r.bytesReceived > 0 && r.contentLength > 0)
    estimate =
        std::round(static_cast<double>(r.contentLength) / static_cast<double>(r.bytesReceived) * elapsed) - elapsed;
  r.left = estimate > 0 ? static_cast<uint32_t>(estimate) : 0;
  float rate = static_cast<float>(r.bytesReceived) / 1024.0f;
  if (elapsed != 0) rate /= static_cast<float>(elapsed);
  r.rate = rate;
  // The handler reads the memory stream itself rather than a copy of it,
  // which would make a download with progress quadratic.
  const uint32_t left = r.left;
  worker.Synchronize(
      [this, request = r.shared_from_this(), total, read, elapsed, left, percent = r.percentDone.load(), rate] {
        static const std::string kNoData;
        Raise(OnTransferProgress, *this, request->headers.ContentType, total, read, elapsed, left, percent, rate,
              request->file ? kNoData : request->memory);
      });
}

void TauCustomHTTP::RunHttp(TauEventThread& worker, Request& r) {
  // What arrives, read by the request's own rules.
  struct Sink : platform::TransportSink {
    Transfer* t = nullptr;
    platform::HttpTransport* transport = nullptr;
    bool OnHeaderLine(std::string_view line) override {
      if (line.substr(0, 5) == "HTTP/") {
        t->lines.clear();
        const size_t space = line.find(' ');
        t->code = space == std::string_view::npos
                      ? 0
                      : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        t->Status(31);
        t->Status(40);
        return true;
      }
      if (!TrimView(line).empty()) {
        t->lines.emplace_back(TrimView(line));
        return true;
      }
      // The end of a header block: interim answers and followed redirects
      // are not the response.
      if (t->code >= 100 && t->code < 200) return true;
      const bool follow = !(t->request->internetOptions & ioNoAutoRedirect);
      const std::string location = t->Header("Location");
      if (follow && t->code >= 300 && t->code < 400 && !location.empty()) {
        const std::string target = platform::ResolveUrl(transport->CurrentUrl(), location);
        t->Status(110);
        if (t->owner->OnRedirect && !t->worker->Abandoned()) t->owner->OnRedirect(*t->owner, target);
        return true;
      }
      t->headersDone = true;
      return true;
    }
    Taken OnBody(const char* data, size_t size) override {
      if (!t->processed) {
        t->processed = true;
        t->step = t->owner->OnHeadersComplete(*t->worker, *t->request, *t);
      }
      if (t->step != Step::Proceed) return Taken::Ended;
      t->step = t->owner->DeliverBody(*t->worker, *t->request, data, size);
      if (t->step == Step::Proceed) return Taken::All;
      return t->request->writeError.load() != 0 ? Taken::WriteFailed : Taken::Ended;
    }
    int WriteError() const override { return t->request->writeError.load(); }
    std::string WriteTarget() const override { return t->request->outputFileName; }
    void OnCreated(void* handle) override {
      t->Status(60);
      if (t->owner->OnRequestCreated && !t->worker->Abandoned()) t->owner->OnRequestCreated(*t->owner, handle);
      t->Status(10);
    }
    void OnConnecting() override {
      t->Status(11);
      t->Status(20);
    }
    void OnConnected() override {
      t->Status(21);
      t->Status(30);
    }
  };

  auto check = [&] {
    if (worker.Terminated()) throw AbortSignal{};
  };
  platform::HttpTransport transport;
  for (;;) {  // each pass a fresh connection
    check();
    for (;;) {  // each pass one send
      check();
      r.status = -1;
      platform::TransportRequest q;
      q.headers = r.extraHeaders;
      std::string range;
      if (r.probing416)
        range = "0-";
      else if (r.resumeStart != 0 || r.resumeEnd != 0)
        range = std::to_string(r.resumeStart) + "-" + (r.resumeEnd ? std::to_string(r.resumeEnd) : "");
      else if (r.range.StartRange != 0 || r.range.EndRange != 0)
        range = std::to_string(r.range.StartRange) + "-" + (r.range.EndRange ? std::to_string(r.range.EndRange) : "");
      if (!range.empty()) q.headers.push_back("RANGE: bytes=" + range);
      if (r.cacheOptions & coPragmaNoCache) q.headers.push_back("Pragma: no-cache");
      q.headers.push_back("Accept: " + r.acceptTypes);
      const bool post = r.method == 2 || (r.method == 0 && !r.postData.empty());
      if (post) q.headers.push_back("Content-Type: application/x-www-form-urlencoded");
      q.headers.push_back("Expect:");
      q.url = r.url;
      q.redirectProtocols = "http,https";
      if (r.url.compare(0, 8, "https://") == 0 && !(r.internetOptions & ioIgnoreRedirectToHTTP))
        q.redirectProtocols = "https";
      if (r.url.compare(0, 7, "http://") == 0 && !(r.internetOptions & ioIgnoreRedirectToHTTPS))
        q.redirectProtocols = "http";
      q.followRedirects = !(r.internetOptions & ioNoAutoRedirect);
      q.userAgent = r.userAgent;
      q.referer = r.referer;
      q.post = post;
      if (post) q.body = r.postData;
      if (!(r.internetOptions & ioNoAuthentication) && (!r.user.empty() || !r.password.empty())) {
        q.user = r.user;
        q.password = r.password;
      }
      q.cookies = !(r.internetOptions & ioNoCookies);
      // Preconfigured: http_proxy, https_proxy and no_proxy from the
      // environment, as other Linux programs do.
      if (r.proxy.AccessType == TauHTTPAccessType::atDirect) {
        q.proxy.mode = platform::ProxyMode::None;
      } else if (r.proxy.AccessType == TauHTTPAccessType::atUseProxy) {
        q.proxy.mode = platform::ProxyMode::Named;
        q.proxy.server = r.proxy.ProxyServer + ":" + std::to_string(r.proxy.ProxyPort);
        q.proxy.bypass = NoProxyList(r.proxy.ProxyBypass);
      } else {
        q.proxy.mode = platform::ProxyMode::Environment;
      }
      q.proxy.user = r.proxy.ProxyUsername;
      q.proxy.password = r.proxy.ProxyPassword;
      q.tls.verifyHost = !(r.internetOptions & ioIgnoreCertificateInvalid);
      q.tls.verifyPeer = !(r.internetOptions & (ioIgnoreCertificateDateInvalid | ioIgnoreUnknownCertificateAuthority));
      q.limits.connectTimeout = std::chrono::milliseconds(r.timeouts.ConnectTimeout);
      uint32_t idle = std::max(r.timeouts.ReceiveTimeout, r.timeouts.SendTimeout);
      if (idle == 0) idle = r.stallSeconds * 1000;
      q.limits.idleTimeout = std::chrono::milliseconds(idle);
      q.limits.lowSpeedWindow = std::chrono::seconds(r.lowSpeedSeconds);
      q.limits.lowSpeedBytes = r.lowSpeedBytes;
      q.limits.maxTime = std::chrono::seconds(r.maxSeconds);
      q.limits.errorBodyHead = kErrorBodyLimit;
      // A stop is seen within one slice even while no byte moves.
      q.limits.checkEvery = std::chrono::milliseconds(50);
      q.stopRequested = [&worker] { return worker.Terminated(); };
      // Reads from the socket may be larger than a block; blocks are cut from them.
      q.receiveBuffer = std::clamp<size_t>(std::max<size_t>(r.bufferSize, 64 * 1024), 1024, 512 * 1024);

      Transfer t;
      t.owner = this;
      t.worker = &worker;
      t.request = &r;
      Sink sink;
      sink.t = &t;
      sink.transport = &transport;
      const platform::TransportResult outcome = transport.Perform(q, sink);
      t.Status(70);
      check();

      // A response without a body is acted on here.
      if (!t.processed && t.headersDone) {
        t.processed = true;
        t.step = OnHeadersComplete(worker, r, t);
      }
      if (!t.processed) r.status = -1;  // no answer came: name, connection or send failed
      r.transferOk = outcome.Completed();
      const StallKind stall = outcome.end == platform::TransportEnd::Stalled   ? StallKind::Idle
                              : outcome.end == platform::TransportEnd::TooSlow ? StallKind::TooSlow
                              : outcome.end == platform::TransportEnd::TooLong ? StallKind::TooLong
                                                                               : StallKind::None;
      r.stallKind = static_cast<int>(stall);
      r.stalled = stall != StallKind::None && outcome.connected;
      // Reached, but nothing came that could be read as an answer: that is
      // the server's fault, not an unreachable host.
      r.unusableAnswer = !t.processed && outcome.connected && outcome.end == platform::TransportEnd::Failed
                             ? (outcome.detail.empty() ? std::string("no usable answer") : outcome.detail)
                             : std::string();
      t.Status(100);
      // Every request is built afresh, so a retry's range line always
      // replaces the one before.
      if (t.step == Step::Retry) continue;
      if (t.step == Step::Restart) break;
      return;
    }
  }
}

void TauCustomHTTP::Completion(const std::shared_ptr<Request>& request) {
  Request& r = *request;
  if (r.aborted.load()) return;
  // A handler may start the next request (the upgrader does so from OnDone)
  // or destroy this component; the state below is this request's only while
  // it is still the current one, and nothing is touched once it is gone.
  auto alive = alive_;
  auto current = [&] { return alive->load() && request_ == request; };
  auto settle = [&] {
    if (current()) busy_ = started_ = false;
  };
  if (r.failedByException) {
    r.file.reset();
    r.memory = std::string();
    settle();
    return;
  }
  // The request is over before its outcome is told, so a handler can start
  // the next one.
  settle();
  bool deleteFile = false;
  if (r.cont) {
    if (r.success && !r.hasStream) {
      Raise(OnRequestFailed, *this);
      if (alive->load()) Raise(OnNoData, *this);
      return;
    }
    static const std::string kNoData;
    const std::string& data = r.file ? kNoData : r.memory;
    if (r.success) {
      if (r.file) {
        r.file.reset();
        if (r.complete != r.incomplete) SetFileAttributes(r.outputFileName, r.complete);
      }
      Raise(OnDone, *this, r.headers.ContentType, data, r.bytesReceived + r.resumeStart);
    } else {
      if (r.status == 200 || r.status == 206) {
        Raise(OnTransferIncomplete, *this, r.headers.ContentType, data, r.bytesReceived, r.contentLength);
      } else if (r.status == -1) {
        Raise(OnNoResponse, *this);
      } else {
        Raise(OnHTTPError, *this, r.status, data);
        deleteFile = r.outputCreated.load();
      }
      if (alive->load()) Raise(OnRequestFailed, *this);
    }
  }
  if (r.file) {
    r.file.reset();
    if (r.incomplete != atrArchive) SetFileAttributes(r.outputFileName, r.incomplete);
  }
  r.memory = std::string();
  if (deleteFile) r.DisposeFile();
  if (!r.cont && alive->load() && OnDownloadRefused) OnDownloadRefused(*this);
}

}  // namespace kestrum::upgrader
