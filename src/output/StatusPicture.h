#pragma once
// The online-status pictures: fetched over the main window's own HTTP client
// and accepted only as GIF pictures.

#include <cstddef>
#include <memory>
#include <string>

namespace kestrum::platform {
class HttpTransport;
}

namespace kestrum {

struct GifPicture {
  std::string data;  // the whole file, for the screen to show
  int width = 0;     // logical screen size
  int height = 0;
};

// Checks the signature and walks the blocks up to the trailer, so a PNG, an
// HTML page or a cut-off download is refused. Throws std::runtime_error.
GifPicture DecodeGif(std::string data);

// One HTTP client kept for the life of the main window: GET as HTTP/1.0,
// redirects followed, cookies kept between requests, no proxy. A connect
// time-out and a stall time-out keep a dead network from freezing start-up.
class StatusPictureClient {
 public:
  struct Options {
    long connectTimeoutSeconds = 10;
    long stallTimeoutSeconds = 20;  // no byte arriving for this long ends the request
    size_t maxBodyBytes = 1u << 20;
  };

  StatusPictureClient();
  explicit StatusPictureClient(Options options);
  ~StatusPictureClient();
  StatusPictureClient(const StatusPictureClient&) = delete;
  StatusPictureClient& operator=(const StatusPictureClient&) = delete;

  // Fetches the URL and decodes the body. A failed connection, a status
  // other than 2xx (its status line is the error text) or a body that is not
  // a GIF picture throws std::runtime_error.
  GifPicture LoadStatusPicture(const std::string& url);

 private:
  std::unique_ptr<platform::HttpTransport> transport_;
  Options options_;
};

}  // namespace kestrum
