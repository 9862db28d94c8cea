#include "output/StatusPicture.h"

#include <curl/curl.h>

#include <stdexcept>

#include "moving/HttpClient.h"
#include "platform/FailureText.h"

namespace kestrum {
namespace {

[[noreturn]] void NotGif(const char* why) {
  throw std::runtime_error(std::string("Not a GIF image: ") + why + ".");
}

struct Exchange {
  std::string body;
  size_t maxBody = 0;
  bool tooLarge = false;
  std::string statusLine;  // of the last response, after redirects
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  if (x->body.size() + n > x->maxBody) {
    x->tooLarge = true;
    return 0;  // ends the transfer
  }
  x->body.append(data, n);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    x->statusLine = line;
  }
  return n;
}

}  // namespace

GifPicture DecodeGif(std::string data) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
  if (data.size() < 13 || (data.compare(0, 6, "GIF87a") != 0 && data.compare(0, 6, "GIF89a") != 0))
    NotGif("no GIF signature");
  GifPicture picture;
  picture.width = byte(6) | byte(7) << 8;
  picture.height = byte(8) | byte(9) << 8;
  if (picture.width == 0 || picture.height == 0) NotGif("empty logical screen");

  const auto colourTable = [](unsigned char flags) -> size_t { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0; };
  // Data sub-blocks: a length byte and that many bytes, up to a zero length.
  const auto skipSubBlocks = [&](size_t& pos) {
    while (pos < data.size()) {
      const size_t n = byte(pos);
      pos += 1 + n;
      if (n == 0) return;
    }
    NotGif("cut off");
  };
  size_t pos = 13 + colourTable(byte(10));
  bool hasImage = false;
  for (;;) {
    if (pos >= data.size()) NotGif("cut off");
    switch (byte(pos)) {
      case 0x3B:  // trailer
        if (!hasImage) NotGif("no image in it");
        picture.data = std::move(data);
        return picture;
      case 0x21:  // extension: label, then sub-blocks
        pos += 2;
        skipSubBlocks(pos);
        break;
      case 0x2C:  // image descriptor, local colour table, LZW code size, sub-blocks
        if (pos + 10 > data.size()) NotGif("cut off");
        pos += 10 + colourTable(byte(pos + 9)) + 1;
        skipSubBlocks(pos);
        hasImage = true;
        break;
      default:
        NotGif("unknown block");
    }
  }
}

StatusPictureClient::StatusPictureClient() : StatusPictureClient(Options{}) {}

StatusPictureClient::StatusPictureClient(Options options) : curl_(curl_easy_init()), options_(options) {
  if (!curl_) throw std::runtime_error("Cannot start the HTTP client.");
  CURL* c = curl_;
  headers_ = curl_slist_append(nullptr, "Accept: text/html, */*");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 15L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // cookies in memory, for the life of the client
  curl_easy_setopt(c, CURLOPT_PROXY, "");       // none, whatever the environment says
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options_.stallTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
}

StatusPictureClient::~StatusPictureClient() {
  curl_easy_cleanup(curl_);
  curl_slist_free_all(headers_);
}

GifPicture StatusPictureClient::LoadStatusPicture(const std::string& url) {
  CURL* c = curl_;
  Exchange x;
  x.maxBody = options_.maxBodyBytes;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  if (x.tooLarge) throw std::runtime_error(url + ": the answer is too large for a status picture.");
  if (rc != CURLE_OK) throw platform::FailureError(CurlFailureKind(rc), error[0] ? error : curl_easy_strerror(rc));

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    throw platform::FailureError(platform::FailureKind::Network,
                                 x.statusLine.empty() ? "HTTP status " + std::to_string(status) : x.statusLine);
  try {
    return DecodeGif(std::move(x.body));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(url + ": " + e.what());
  }
}

}  // namespace kestrum
