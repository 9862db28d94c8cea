/*
 * Writes a single-frame GIF89a image from a palette of up to four colours and one palette index
 * per pixel, and draws the service's framed-box pictures with it. The image data is LZW-coded
 * without real compression. BitWriter packs fixed 9-bit codes, least significant bit first, and
 * EncodeGif wraps them in the header, the colour table, the image descriptor and sub-blocks of up
 * to 255 bytes.
 */
#include "service/GifPicture.h"

#include <algorithm>

namespace kestrum::service {

namespace {

class BitWriter {
 public:
  // Adds the code's bits above the bits already waiting and writes out each whole byte, so codes
  // are packed least significant bit first, as GIF requires.
  void Put(unsigned code, int width) {
    acc_ |= static_cast<uint32_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      bytes_.push_back(static_cast<char>(acc_ & 0xFF));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  std::string Finish() {
    // A partial last byte is kept, with its unused high bits zero.
    if (bits_ > 0) bytes_.push_back(static_cast<char>(acc_ & 0xFF));
    return bytes_;
  }

 private:
  std::string bytes_;
  uint32_t acc_ = 0;
  int bits_ = 0;
};

void Put16(std::string& out, int v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

std::string EncodeGif(int width, int height, const std::vector<Rgb>& palette, const std::vector<uint8_t>& pixels) {
  std::string out = "GIF89a";
  Put16(out, width);
  Put16(out, height);
  out.push_back(static_cast<char>(0xF1));  // global table of 4 colours
  out.push_back(0);
  out.push_back(0);
  for (size_t i = 0; i < 4; ++i)
    for (uint8_t c : i < palette.size() ? palette[i] : Rgb{0, 0, 0}) out.push_back(static_cast<char>(c));
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  out.push_back(0);
  // Uncompressed LZW: literals only, with a clear code often enough that the
  // code width never grows past 9 bits.
  constexpr int kMinCodeSize = 8;
  constexpr unsigned kClear = 256, kEnd = 257;
  out.push_back(kMinCodeSize);
  BitWriter bits;
  int sinceClear = 0;
  bits.Put(kClear, 9);
  for (uint8_t p : pixels) {
    // After a clear code the decoder adds one table entry for each later code, starting at 258.
    // 250 codes reach 508, which is still below 512, so 9-bit codes stay valid.
    if (sinceClear == 250) {
      bits.Put(kClear, 9);
      sinceClear = 0;
    }
    bits.Put(p, 9);
    ++sinceClear;
  }
  bits.Put(kEnd, 9);
  std::string data = bits.Finish();
  // Each sub-block is led by its length byte; for example, 600 bytes of data become blocks of 255,
  // 255 and 90.
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<char>(n));
    out.append(data, at, n);
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

std::string BoxGif(int width, int height, Rgb fill, Rgb frame, Rgb dot) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
  // For example, 78 x 22 gives the centre (39, 11) and the radius 22/4 = 5. Index 0 is the fill, 1
  // the border pixels, 2 the dot, and index 3 is padded with black.
  int cx = width / 2, cy = height / 2, r = std::max(1, std::min(width, height) / 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t& p = pixels[static_cast<size_t>(y) * width + x];
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
        p = 1;
      else if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
        p = 2;
    }
  }
  return EncodeGif(width, height, {fill, frame, dot}, pixels);
}

}  // namespace kestrum::service
