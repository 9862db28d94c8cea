#pragma once
// Decoding the wizard's page pictures, which are shipped as JPEG.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::platform {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows top to bottom
};

// Throws std::runtime_error with the decoder's message for data that is not
// a JPEG picture it can read.
RgbImage DecodeJpeg(std::string_view bytes);

}  // namespace kestrum::platform
