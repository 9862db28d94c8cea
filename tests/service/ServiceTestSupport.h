#pragma once
// Helpers for the stand-in service tests: a running service on a free
// loopback port, requests encoded the way the wizard's client encodes them,
// and a positional reader of the reply documents.

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "service/PhotoService.h"
#include "unit/TestSupport.h"

namespace kestrum::test {

// The client's field encodings: form encoding of UTF-8 text, percent encoding
// of picture addresses, and the second layer every field value goes through.
std::string FormEncode(std::string_view utf8);
std::string PercentEncode(std::string_view bytes);
std::string SecondLayer(std::string_view value);
// name=value pairs already given their own encoding; empty values left out.
std::string FormBodyOf(const std::vector<std::pair<std::string, std::string>>& fields);

// A multipart upload body as the client builds it; returns {content type, body}.
std::pair<std::string, std::string> UploadBody(std::string_view filename, std::string_view mediaType,
                                               std::string_view bytes);

struct Reply {
  int status = 0;  // 0: no answer at all
  std::string body;
};

struct LoginParts {
  std::string session;
  std::vector<std::pair<std::string, std::string>> albums;  // name, id
  std::string replaceImageUrl;
};

// Reads like the client: the first "error" element's first two child values,
// the values of "image" elements, the login reply by position.
std::pair<std::string, std::string> ErrorOf(const std::string& reply);
std::vector<std::string> ImagesOf(const std::string& reply);
LoginParts LoginOf(const std::string& reply);

// Small JPEG-looking bytes with a marker, so a round trip can be compared.
std::string JpegBytes(std::string_view marker);

class RunningService {
 public:
  explicit RunningService(std::string_view configJson);
  ~RunningService();

  const std::string& url() const { return url_; }
  std::filesystem::path DataDir() const { return dir_.path() / "data"; }

  Reply Post(const std::string& path, const std::string& body,
             const std::string& contentType = "application/x-www-form-urlencoded");
  Reply Get(const std::string& path);
  // Logs in and returns the session; fails the test when that does not work.
  std::string Login(const std::string& user, const std::string& password);
  Reply Download(const std::string& session, std::string_view address);
  Reply Upload(const std::string& session, std::string_view filename, std::string_view bytes);
  Reply Analysis(const std::string& session, std::string_view sites, std::string_view htmlUtf8);

 private:
  TempDir dir_;
  std::unique_ptr<service::PhotoService> service_;
  std::string url_;
  int port_ = 0;
};

// A second loopback server that plays the web site the pictures come from:
// GET /site/NAME answers what Put stored under NAME (any query), /redirect
// answers 302, everything else 404.
class PictureSite {
 public:
  PictureSite();
  ~PictureSite();
  void Put(const std::string& name, std::string bytes, std::string mediaType = "image/jpeg");
  std::string Url(std::string_view pathAndQuery) const;
  std::string LastTarget();  // request target of the last request it saw

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::string>> files_;
  std::string lastTarget_;
};

}  // namespace kestrum::test
