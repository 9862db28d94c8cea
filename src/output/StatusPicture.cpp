/*
 * Fetches an online-status picture over one long-lived HTTP client and accepts the answer only if
 * it walks as a GIF. The body is collected by a sink that stops at the size cap. Failures are then
 * checked in order: too large, transport failure, non-2xx status. Only after these does DecodeGif
 * check the signature and walk the block structure to the trailer. Decode errors are rethrown with
 * the URL in front.
 */
#include "output/StatusPicture.h"

#include <chrono>
#include <stdexcept>

#include "platform/FailureText.h"
#include "platform/HttpTransport.h"

namespace kestrum {
namespace {

[[noreturn]] void NotGif(const char* why) {
  throw std::runtime_error(std::string("Not a GIF image: ") + why + ".");
}

// The body, up to the client's cap.
class PictureSink : public platform::TransportSink {
 public:
  explicit PictureSink(size_t maxBody) : maxBody_(maxBody) {}
  Taken OnBody(const char* data, size_t size) override {
    // Ending the transfer at the cap keeps at most maxBody_ bytes in memory, rather than reading
    // the whole answer first.
    if (body.size() + size > maxBody_) {
      tooLarge = true;
      return Taken::Ended;
    }
    body.append(data, size);
    return Taken::All;
  }
  std::string body;
  bool tooLarge = false;

 private:
  size_t maxBody_;
};

}  // namespace

GifPicture DecodeGif(std::string data) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
  if (data.size() < 13 || (data.compare(0, 6, "GIF87a") != 0 && data.compare(0, 6, "GIF89a") != 0))
    NotGif("no GIF signature");
  GifPicture picture;
  // Little-endian 16-bit fields: bytes 0x40, 0x01 give a width of 320.
  picture.width = byte(6) | byte(7) << 8;
  picture.height = byte(8) | byte(9) << 8;
  if (picture.width == 0 || picture.height == 0) NotGif("empty logical screen");

  // The high bit marks a colour table present; the low three bits give its size. Flags 0xF7 give 3
  // << 8 = 768 bytes, which is 256 colours of three bytes each.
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
  // The header is 13 bytes, and the global colour table follows it directly.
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
        // Skips the introducer and the label byte. If that runs past the end, skipSubBlocks
        // reports the file as cut off.
        pos += 2;
        skipSubBlocks(pos);
        break;
      case 0x2C:  // image descriptor, local colour table, LZW code size, sub-blocks
        if (pos + 10 > data.size()) NotGif("cut off");
        // A 10-byte descriptor whose flags are in its last byte, then the local colour table, then
        // the single LZW code-size byte before the image's sub-blocks.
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

StatusPictureClient::StatusPictureClient(Options options)
    : transport_(std::make_unique<platform::HttpTransport>(/*shareCookies=*/true)), options_(options) {}

StatusPictureClient::~StatusPictureClient() = default;

GifPicture StatusPictureClient::LoadStatusPicture(const std::string& url) {
  platform::TransportRequest request;
  request.url = url;
  request.http10 = true;
  request.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
  request.headers = {"Accept: text/html, */*"};
  request.followRedirects = true;
  request.maxRedirects = 15;
  request.cookies = true;
  request.proxy.mode = platform::ProxyMode::None;  // whatever the environment says
  request.limits.connectTimeout = std::chrono::seconds(options_.connectTimeoutSeconds);
  request.limits.idleTimeout = std::chrono::seconds(options_.stallTimeoutSeconds);
  // Its status line is the message: the body of a failure is not kept whole.
  request.limits.errorBodyHead = 4096;
  PictureSink sink(options_.maxBodyBytes);
  const platform::TransportResult outcome = transport_->Perform(request, sink);
  // Checked before completion, so a hit cap is reported as too large rather than as whatever the
  // transport says about the ended transfer.
  if (sink.tooLarge) throw std::runtime_error(url + ": the answer is too large for a status picture.");
  if (!outcome.Completed()) throw platform::FailureError(outcome.kind, outcome.detail);
  if (outcome.status < 200 || outcome.status > 299)
    throw platform::FailureError(platform::FailureKind::Network, outcome.statusLine.empty()
                                                                     ? "HTTP status " + std::to_string(outcome.status)
                                                                     : outcome.statusLine);
  try {
    return DecodeGif(std::move(sink.body));
  } catch (const std::runtime_error& e) {
    // The URL tells which of several status pictures failed to decode.
    throw std::runtime_error(url + ": " + e.what());
  }
}

}  // namespace kestrum
