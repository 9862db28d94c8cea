/*
 * Runs the photo protocol on an httplib server. POST handlers for login, analysis, download and
 * upload answer with reply documents, and GET routes serve stored pictures, pages and generated
 * GIFs. Login creates a session in sessions_, and each later protocol request passes Authorize,
 * which checks under mutex_ that the session has not expired and the account is not suspended.
 * Download and upload both end in StorePicture, which saves through store_ and raises the
 * per-account and per-session counts that suspension and expiry read. Protocol routes may be paced
 * by a Pacer, and Bind must come before Serve, or Start does both.
 */
#include "service/PhotoService.h"

#include <httplib.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/TextCodec.h"
#include "service/FormBody.h"
#include "service/GifPicture.h"
#include "service/PictureAddresses.h"
#include "service/PictureFetcher.h"
#include "service/ReplyDocuments.h"
#include "service/StaticPages.h"

namespace kestrum::service {

namespace {

constexpr const char* kXml = "text/xml; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

// Room for the multipart framing around the largest picture.
constexpr uint64_t kPayloadOverhead = 1024 * 1024;

const char* const kProtocolPaths[] = {"/moving2/login", "/moving/new/analysis", "/moving/new/download",
                                      "/moving/new/upload"};

void Reply(httplib::Response& res, const std::string& document) {
  res.status = 200;
  res.set_content(document, kXml);
}

// The good document, or what the account is set to get instead.
void Answer(httplib::Response& res, FaultyReply fault, const std::string& document, std::string_view entry) {
  // A Page fault is sent as HTML; any other fault goes out as XML through Reply.
  if (fault == FaultyReply::Page) {
    res.status = 200;
    res.set_content(FaultyReplyBody(fault, document, entry), kHtml);
    return;
  }
  Reply(res, FaultyReplyBody(fault, document, entry));
}

void Error(httplib::Response& res, const char* code, const std::string& message) {
  Reply(res, ErrorReply(code, message));
}

// Messages of the replies that more than one request gives.
constexpr const char* kBadRequest = "请求格式错误。";
constexpr const char* kSuspended = "帐号已被冻结，请联系客服。";
constexpr const char* kSpaceFull = "图片空间已满，请清理后再试。";

// Four random 32-bit values, eight hex digits each with the low nibble first, give a 32-character
// id.
std::string NewSessionId() {
  std::random_device rd;
  static const char* kHex = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    uint32_t v = rd();
    for (int k = 0; k < 8; ++k, v >>= 4) id.push_back(kHex[v & 15]);
  }
  return id;
}

// The inner layer of a form-encoded field: "+" is a space, "%XX" a byte.
std::optional<std::string> FormDecoded(const std::string* value) {
  if (!value) return std::string();
  return PercentDecode(*value, true);
}

}  // namespace

// Works as a counting gate. A Turn takes one of limit_ free slots, blocking on freed_ while none
// is free, and gives it back when destroyed. With limit_ 0, no slot is ever counted. Delay draws a
// wait between minMs_ and maxMs_, both ends included.
class PhotoService::Pacer {
 public:
  // turns 0: no limit.
  Pacer(uint64_t minMs, uint64_t maxMs, uint64_t turns) : minMs_(minMs), maxMs_(maxMs), free_(turns), limit_(turns) {}

  // Holds a turn for as long as it lives.
  class Turn {
   public:
    explicit Turn(Pacer& pacer) : pacer_(pacer) { pacer_.Take(); }
    ~Turn() { pacer_.Give(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    Pacer& pacer_;
  };

  std::chrono::milliseconds Delay() {
    if (minMs_ == maxMs_) return std::chrono::milliseconds(minMs_);
    // Each thread has its own generator, so concurrent handlers draw without sharing state.
    thread_local std::minstd_rand random{std::random_device{}()};
    return std::chrono::milliseconds(std::uniform_int_distribution<uint64_t>(minMs_, maxMs_)(random));
  }

 private:
  void Take() {
    if (limit_ == 0) return;
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups and against a slot taken first by another
    // waiter.
    freed_.wait(lock, [this] { return free_ > 0; });
    --free_;
  }
  void Give() {
    if (limit_ == 0) return;
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    // The notify comes after the lock is released; one freed slot wakes one waiter.
    freed_.notify_one();
  }
  uint64_t minMs_, maxMs_;
  uint64_t free_;
  const uint64_t limit_;
  std::mutex mutex_;
  std::condition_variable freed_;
};

PhotoService::PhotoService(ServiceConfig config, std::filesystem::path dataDir)
    : config_(std::move(config)), store_(std::move(dataDir)), server_(std::make_unique<httplib::Server>()) {
  if (config_.delayMaxMs > 0 || config_.maxConcurrentRequests > 0) {
    pacer_ = std::make_unique<Pacer>(config_.delayMinMs, config_.delayMaxMs, config_.maxConcurrentRequests);
    // Requests waiting their turn hold a thread each; the pictures the service
    // fetches from its own folders must still find one.
    const size_t threads = 8 + (config_.maxConcurrentRequests > 0 ? config_.maxConcurrentRequests : 32);
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  }
  Routes();
}

PhotoService::~PhotoService() {
  Stop();
  // Stop ends listen_after_bind, so the serving thread can be joined.
  if (thread_.joinable()) thread_.join();
}

void PhotoService::SetLog(std::function<void(const std::string&)> log) {
  log_ = std::move(log);
}

void PhotoService::Log(const std::string& line) const {
  if (log_) log_(line);
}

std::string PhotoService::BaseUrl() const {
  return config_.publicUrl.empty() ? ListenUrl() : config_.publicUrl;
}

std::string PhotoService::ListenUrl() const {
  std::string host = host_ == "0.0.0.0" ? "127.0.0.1" : host_ == "::" ? "::1" : host_;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port_);
}

std::string PhotoService::ReplaceImageUrl() const {
  return config_.replaceImageUrl.empty() ? BaseUrl() + "/images/removed.gif" : config_.replaceImageUrl;
}

int PhotoService::Bind(const std::string& host, int port) {
  host_ = host;
  // Port 0 lets httplib pick a free port and returns it; a failed bind yields -1 and then the
  // throw.
  port_ = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (port_ <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
  return port_;
}

void PhotoService::Serve() {
  // serving_ is raised before listening so that Stop waits for the listen to begin. A stop
  // requested earlier skips listening entirely, and finished_ tells Start that Serve has returned
  // even if the server never ran.
  serving_ = true;
  if (!stopRequested_) server_->listen_after_bind();
  serving_ = false;
  finished_ = true;
}

int PhotoService::Start(const std::string& host, int port) {
  int bound = Bind(host, port);
  thread_ = std::thread([this] { Serve(); });
  while (!server_->is_running() && !finished_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

void PhotoService::Stop() {
  stopRequested_ = true;
  // Wait until the server listens (or gave up), so that the stop is not lost.
  while (serving_ && !server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
}

void PhotoService::Routes() {
  httplib::Server& s = *server_;
  // Uploads carry the picture plus multipart framing, so the body limit is the picture limit plus
  // 1 MiB; larger bodies reach the error handler as 413.
  s.set_payload_max_length(config_.maxPictureBytes + kPayloadOverhead);
  // Only the protocol is paced: the pictures a download fetches may come
  // from this very server, and must not wait behind the download itself.
  using Handler = void (PhotoService::*)(const httplib::Request&, httplib::Response&);
  auto paced = [this](Handler handler) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      // The Turn lives through both the delay and the handler, so the configured count bounds
      // requests being delayed or handled, and the slot is returned even if the handler throws.
      if (!pacer_) return (this->*handler)(req, res);
      Pacer::Turn turn(*pacer_);
      std::this_thread::sleep_for(pacer_->Delay());
      (this->*handler)(req, res);
    };
  };
  // Counted as they come in; the reply is the same with or without the wait.
  auto transfer = [this, paced](Handler handler) {
    return [this, handler = paced(handler)](const httplib::Request& req, httplib::Response& res) {
      // The count and the transfer delay come before the pacer's turn, so a transfer waiting for a
      // turn is already counted and its transfer delay holds no slot.
      ++transfers_;
      if (config_.transferDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(config_.transferDelayMs));
      handler(req, res);
    };
  };
  s.Post("/moving2/login", paced(&PhotoService::Login));
  s.Post("/moving/new/analysis", paced(&PhotoService::Analysis));
  s.Post("/moving/new/download", transfer(&PhotoService::Download));
  s.Post("/moving/new/upload", transfer(&PhotoService::Upload));

  // The two captures are the folder and the file name passed to store_.Find.
  s.Get(R"(/photos/([^/]+)/([^/]+))", [this](const auto& req, auto& res) { ServeStored(req, res); });
  s.Get("/", [](const auto&, auto& res) { res.set_content(IndexPage(), kHtml); });
  s.Get("/tool/zazeverovoz3", [](const auto&, auto& res) { res.set_content(TutorialPage(), kHtml); });
  s.Get("/register", [](const auto&, auto& res) { res.set_content(RegistrationPage(), kHtml); });
  s.Get("/msg.aw", [](const auto&, auto& res) { res.set_content(ChatPage(), kHtml); });
  // Online-status pictures of the support account: always "online" here.
  s.Get("/online.aw", [](const auto&, auto& res) {
    res.set_content(BoxGif(78, 22, {0xE8, 0xF6, 0xE8}, {0x4C, 0x9A, 0x4C}, {0x2E, 0xB8, 0x2E}), "image/gif");
  });
  s.Get("/pa", [](const auto&, auto& res) {
    res.set_content(BoxGif(74, 25, {0xE8, 0xF0, 0xFA}, {0x3A, 0x6E, 0xB8}, {0x2E, 0xB8, 0x2E}), "image/gif");
  });
  s.Get("/images/removed.gif", [](const auto&, auto& res) {
    res.set_content(BoxGif(120, 120, {0xF2, 0xF2, 0xF2}, {0xC0, 0xC0, 0xC0}, {0xD8, 0xD8, 0xD8}), "image/gif");
  });
  for (const auto& folder : config_.staticFolders) {
    if (!s.set_mount_point(folder.urlPath, folder.folder.string()))
      throw std::runtime_error("static folder " + folder.folder.string() + " does not exist");
  }

  // Failures httplib detects itself (body too large, broken multipart body)
  // still get a reply document on the protocol paths, so clients read an error
  // instead of a failed exchange.
  s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    bool protocol = false;
    // Only POSTs to the four protocol paths get a reply document; other errors keep httplib's
    // default answer.
    for (const char* p : kProtocolPaths) protocol = protocol || req.path == p;
    if (!protocol || req.method != "POST") return;
    // Any other status on a protocol path also keeps the default answer.
    if (res.status == 413)
      Error(res, codes::kTooLarge, "请求过大。");
    else if (res.status == 400)
      Error(res, codes::kBadEncoding, kBadRequest);
  });
  s.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      // A null pointer or an exception not derived from std::exception leaves "unknown" in the log
      // line.
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    Log("error in " + req.path + ": " + what);
    res.status = 500;
    res.set_content("internal error\n", "text/plain");
  });
  s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    Log(req.method + " " + req.path + " " + std::to_string(res.status));
  });
}

bool PhotoService::IsSuspended(const AccountConfig& account) {
  // storedByAccount_[] inserts a zero entry for a new user, which is why mutex_ must be held. The
  // count covers all sessions of the account, and a limit of 0 disables it. For example, a limit
  // of 3 refuses the account's requests and logins after its third stored picture.
  return account.suspended ||
         (account.suspendAfterTransfers != 0 && storedByAccount_[account.user] >= account.suspendAfterTransfers);
}

bool PhotoService::Authorize(const std::string* session, Caller& caller, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  // A missing or empty session field is treated like an unknown id.
  auto it = session && !session->empty() ? sessions_.find(*session) : sessions_.end();
  if (it == sessions_.end()) {
    Error(res, codes::kSessionExpired, "会话无效，请重新登录。");
    return false;
  }
  const AccountConfig* account = config_.FindAccount(it->second.user);
  // Either limit ends a session. sessionTransfers 0 means no count limit, and expiresByTime is set
  // only when the account has a session length. For example, with sessionTransfers 2, the request
  // after the second stored picture is refused.
  bool expired = (it->second.expiresByTime && std::chrono::steady_clock::now() >= it->second.expires) ||
                 (account->sessionTransfers != 0 && it->second.transfers >= account->sessionTransfers);
  if (expired) {
    // Kept, so that every later request of this session hears the same reason.
    Error(res, codes::kSessionExpired, "会话已过期，请重新登录。");
    return false;
  }
  if (IsSuspended(*account)) {
    Error(res, codes::kAccountSuspended, kSuspended);
    return false;
  }
  caller.account = account;
  // The session id is copied so that StorePicture can find the session again to count the
  // transfer.
  caller.session = it->first;
  return true;
}

void PhotoService::Login(const httplib::Request& req, httplib::Response& res) {
  auto form = FormBody::Parse(req.body);
  if (!form) return Error(res, codes::kBadEncoding, kBadRequest);
  // An absent field decodes to an empty string, so a missing username gets the missing-field reply
  // rather than the encoding one.
  auto user = FormDecoded(form->Find("username"));
  auto password = FormDecoded(form->Find("password"));
  if (!user || !password) return Error(res, codes::kBadEncoding, kBadRequest);
  if (user->empty()) return Error(res, codes::kMissingField, "请输入用户名。");
  const AccountConfig* account = config_.FindAccount(*user);
  // Unknown users and wrong passwords get the same reply.
  if (!account || account->password != *password) return Error(res, codes::kBadLogin, "用户名或密码错误。");
  {
    std::lock_guard lock(mutex_);
    if (IsSuspended(*account)) return Error(res, codes::kAccountSuspended, kSuspended);
  }
  Session session;
  session.user = account->user;
  if (account->sessionSeconds != 0) {
    session.expiresByTime = true;
    session.expires = std::chrono::steady_clock::now() + std::chrono::seconds(account->sessionSeconds);
  }
  std::string id = NewSessionId();
  {
    std::lock_guard lock(mutex_);
    // An existing session with the same id would be replaced.
    sessions_[id] = session;
  }
  std::vector<ReplyAlbum> albums;
  for (const auto& a : account->albums) albums.push_back({a.name, a.id});
  Log("login " + account->user);
  Answer(res, account->faultyLogin, LoginReply(id, albums, ReplaceImageUrl()), "album");
}

void PhotoService::Analysis(const httplib::Request& req, httplib::Response& res) {
  auto form = FormBody::Parse(req.body);
  if (!form) return Error(res, codes::kBadEncoding, kBadRequest);
  Caller caller;
  if (!Authorize(form->Find("session"), caller, res)) return;
  auto content = FormDecoded(form->Find("content"));
  if (!content || !text::IsValidUtf8(*content)) return Error(res, codes::kBadEncoding, "宝贝描述的编码错误。");

  const std::string* sitetype = form->Find("sitetype");
  const std::string* sites = form->Find("sites");
  std::vector<const AlbumConfig*> chosen;
  // With "sitetype" 2 or "sites" "allsite", no album ids are needed and every address found is
  // kept.
  bool all = (sitetype && *sitetype == "2") || (sites && *sites == "allsite");
  if (!all) {
    if (!sites || sites->empty()) return Error(res, codes::kMissingField, "请选择一个相册。");
    size_t start = 0;
    // Ids are split on ";" and empty pieces skipped, so "a;;b;" yields "a" and "b". After the last
    // piece, start becomes size + 1 and the loop ends.
    while (start <= sites->size()) {
      size_t end = std::min(sites->find(';', start), sites->size());
      std::string id = sites->substr(start, end - start);
      start = end + 1;
      if (id.empty()) continue;
      const AlbumConfig* album = nullptr;
      for (const auto& a : caller.account->albums)
        if (a.id == id) album = &a;
      // The id is raw bytes; the message shows it converted from GBK.
      if (!album) return Error(res, codes::kUnknownAlbum, "相册不存在：" + text::Utf8FromGbk(id));
      chosen.push_back(album);
    }
    if (chosen.empty()) return Error(res, codes::kMissingField, "请选择一个相册。");
  }

  std::string own = BaseUrl() + "/photos/";
  std::vector<std::string> pictures;
  for (auto& address : FindPictureAddresses(*content)) {
    if (address.starts_with(own)) continue;  // already moved here
    bool inAlbum = all;
    // An address is kept when it matches any pattern of any chosen album.
    for (const AlbumConfig* album : chosen)
      for (const auto& pattern : album->pictures) inAlbum = inAlbum || GlobMatch(pattern, address);
    if (inAlbum) pictures.push_back(std::move(address));
  }
  Answer(res, caller.account->faultyAnalysis, AnalysisReply(pictures), "image");
}

void PhotoService::Download(const httplib::Request& req, httplib::Response& res) {
  auto form = FormBody::Parse(req.body);
  if (!form) return Error(res, codes::kBadEncoding, kBadRequest);
  Caller caller;
  if (!Authorize(form->Find("session"), caller, res)) return;
  const std::string* image = form->Find("image");
  if (!image || image->empty()) return Error(res, codes::kMissingField, "缺少图片地址。");
  // The address is percent-encoded in the client's code page; it is fetched byte for byte.
  auto address = PercentDecode(*image, false);
  if (!address) return Error(res, codes::kBadEncoding, "图片地址的编码错误。");

  PictureStore::Usage usage = store_.UsageOf(FolderForAccount(caller.account->user));
  // Checked before fetching, so a full account costs no fetch; store_.Store also receives both
  // quotas.
  if ((caller.account->quotaPictures != 0 && usage.pictures >= caller.account->quotaPictures) ||
      (caller.account->quotaBytes != 0 && usage.bytes >= caller.account->quotaBytes))
    return Error(res, codes::kAlbumSpaceFull, kSpaceFull);

  FetchLimits limits{config_.fetchAllowHosts, config_.maxPictureBytes, config_.fetchTimeoutSeconds};
  FetchResult fetched = FetchPicture(*address, limits);
  // Failures are logged with the fetcher's detail, while the reply carries only a fixed message.
  if (fetched.outcome != FetchResult::Outcome::Fetched) Log("download " + *address + ": " + fetched.detail);
  switch (fetched.outcome) {
    case FetchResult::Outcome::NotAllowed:
      return Error(res, codes::kAddressNotAllowed, "不能从这个地址获取图片。");
    case FetchResult::Outcome::TooLarge:
      return Error(res, codes::kPictureTooLarge, "图片太大。");
    case FetchResult::Outcome::Failed:
      return Error(res, codes::kFetchFailed, "图片获取失败。");
    case FetchResult::Outcome::Fetched:
      break;
  }
  StorePicture(caller, *address, fetched.bytes, res);
}

void PhotoService::Upload(const httplib::Request& req, httplib::Response& res) {
  Caller caller;
  std::string session = req.get_param_value("session");
  // A missing parameter passes nullptr, so Authorize answers as it does for an unknown session.
  if (!Authorize(req.has_param("session") ? &session : nullptr, caller, res)) return;
  if (!req.has_file("UpFile")) return Error(res, codes::kMissingField, "缺少上传文件。");
  const httplib::MultipartFormData file = req.get_file_value("UpFile");
  // The file name sent with the upload serves as the picture's origin.
  if (file.content.size() > config_.maxPictureBytes) return Error(res, codes::kPictureTooLarge, "图片太大。");
  StorePicture(caller, file.filename, file.content, res);
}

void PhotoService::StorePicture(const Caller& caller, std::string_view origin, std::string_view bytes,
                                httplib::Response& res) {
  // The extension comes from the bytes, not from the name or the address.
  std::string_view extension = PictureExtension(bytes);
  if (extension.empty()) return Error(res, codes::kNotAPicture, "不是图片文件。");
  std::string folder = FolderForAccount(caller.account->user);
  std::optional<uint64_t> number;
  if (config_.namesFromSource) {
    // The same source address always gives the same number, so moving one address twice asks the
    // store for the same number. Taking the hash modulo 100000000 keeps it to at most eight
    // digits.
    uint64_t hash = 14695981039346656037ull;  // FNV-1a of the source address
    for (unsigned char c : origin) hash = (hash ^ c) * 1099511628211ull;
    number = hash % 100000000;
  }
  auto stored = store_.Store(folder, SafeStem(origin), extension, bytes, caller.account->quotaBytes,
                             caller.account->quotaPictures, number);
  switch (stored.outcome) {
    case PictureStore::Outcome::QuotaFull:
      return Error(res, codes::kAlbumSpaceFull, kSpaceFull);
    case PictureStore::Outcome::WriteFailed:
      return Error(res, codes::kStoreFailed, "图片保存失败。");
    case PictureStore::Outcome::Stored:
      break;
  }
  {
    // The counts rise only after a successful store, so failed transfers count toward neither
    // suspension nor session expiry.
    std::lock_guard lock(mutex_);
    storedByAccount_[caller.account->user] += 1;
    if (auto it = sessions_.find(caller.session); it != sessions_.end()) it->second.transfers += 1;
  }
  std::string address = BaseUrl() + "/photos/" + folder + "/" + stored.name;
  Log("stored " + std::string(origin) + " as " + address);
  Reply(res, TransferReply(address));
}

void PhotoService::ServeStored(const httplib::Request& req, httplib::Response& res) {
  auto path = store_.Find(req.matches[1].str(), req.matches[2].str());
  if (!path) {
    res.status = 404;
    res.set_content("not found\n", "text/plain");
    return;
  }
  std::ifstream in(*path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string name = path->filename().string();
  // The media type follows the part after the last "."; for a name without one, rfind gives npos,
  // npos + 1 wraps to 0, and the whole name is passed.
  res.set_content(bytes, std::string(MediaTypeOfExtension(name.substr(name.rfind('.') + 1))));
}

}  // namespace kestrum::service
