#pragma once
// A tiny GIF writer for the service's own pictures (online-status pictures,
// the placeholder that replaces failed pictures), so they need no files.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::service {

using Rgb = std::array<uint8_t, 3>;

// pixels: width * height palette indices, row by row; palette of 1 to 4 colours.
std::string EncodeGif(int width, int height, const std::vector<Rgb>& palette, const std::vector<uint8_t>& pixels);

// A width x height box in fill with a one-pixel frame and a centred dot.
std::string BoxGif(int width, int height, Rgb fill, Rgb frame, Rgb dot);

}  // namespace kestrum::service
