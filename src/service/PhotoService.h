#pragma once
// The stand-in photo service: an HTTP server that speaks the photo service's
// protocol (login, analysis, download, upload) with the accounts and albums of
// its configuration, stores the pictures it moves in a data folder and serves
// them back, and serves the pages the wizard's links open.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "service/PictureStore.h"
#include "service/ServiceConfig.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kestrum::service {

// The service's own codes. The three stop codes end a client's moving run.
namespace codes {
inline constexpr const char* kBadLogin = "10001";
inline constexpr const char* kMissingField = "10002";
inline constexpr const char* kBadEncoding = "10003";
inline constexpr const char* kTooLarge = "10004";
inline constexpr const char* kUnknownAlbum = "10005";
inline constexpr const char* kFetchFailed = "20001";
inline constexpr const char* kPictureTooLarge = "20002";
inline constexpr const char* kNotAPicture = "20003";
inline constexpr const char* kAddressNotAllowed = "20004";
inline constexpr const char* kStoreFailed = "20005";
inline constexpr const char* kSessionExpired = "30010";
inline constexpr const char* kAlbumSpaceFull = "30019";
inline constexpr const char* kAccountSuspended = "50120";
}  // namespace codes

class PhotoService {
 public:
  PhotoService(ServiceConfig config, std::filesystem::path dataDir);
  ~PhotoService();
  PhotoService(const PhotoService&) = delete;
  PhotoService& operator=(const PhotoService&) = delete;

  // Binds the listening socket; port 0 takes any free port. Returns the port.
  // Throws std::runtime_error when the address cannot be bound.
  int Bind(const std::string& host, int port);
  // Serves on the calling thread until Stop().
  void Serve();
  // Bind and serve on a thread of its own; returns once requests are answered.
  int Start(const std::string& host, int port);
  // From any thread, also before Serve() has started listening.
  void Stop();

  // "http://HOST:PORT", or the configured public address.
  std::string BaseUrl() const;
  // "http://HOST:PORT" of the listening socket.
  std::string ListenUrl() const;
  // One line per request and per transfer outcome; none by default.
  void SetLog(std::function<void(const std::string&)> log);
  // How many download and upload requests have come in, answered or not.
  uint64_t Transfers() const { return transfers_.load(); }

 private:
  struct Session {
    std::string user;
    std::chrono::steady_clock::time_point expires;
    bool expiresByTime = false;
    uint64_t transfers = 0;
  };
  struct Caller {
    const AccountConfig* account = nullptr;
    std::string session;
  };

  // Waits for a turn among the configured number, then the configured delay.
  class Pacer;

  void Routes();
  void Login(const httplib::Request& req, httplib::Response& res);
  void Analysis(const httplib::Request& req, httplib::Response& res);
  void Download(const httplib::Request& req, httplib::Response& res);
  void Upload(const httplib::Request& req, httplib::Response& res);
  void ServeStored(const httplib::Request& req, httplib::Response& res);

  // Checks the session and the account; on failure writes the error reply and returns false.
  bool Authorize(const std::string* session, Caller& caller, httplib::Response& res);
  bool IsSuspended(const AccountConfig& account);  // mutex_ held
  // Stores a picture for the caller and answers with its new address or an error.
  void StorePicture(const Caller& caller, std::string_view origin, std::string_view bytes, httplib::Response& res);
  std::string ReplaceImageUrl() const;
  void Log(const std::string& line) const;

  ServiceConfig config_;
  PictureStore store_;
  std::unique_ptr<Pacer> pacer_;  // none when the service answers at once
  std::unique_ptr<httplib::Server> server_;
  std::string host_ = "127.0.0.1";
  int port_ = 0;
  std::function<void(const std::string&)> log_;

  std::mutex mutex_;  // guards sessions_ and storedByAccount_
  std::map<std::string, Session> sessions_;
  std::map<std::string, uint64_t> storedByAccount_;

  std::thread thread_;
  std::atomic<bool> serving_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> finished_{false};
  std::atomic<uint64_t> transfers_{0};
};

}  // namespace kestrum::service
