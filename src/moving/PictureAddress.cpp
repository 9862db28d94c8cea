#include "moving/PictureAddress.h"

#include <system_error>

#include "platform/TextCodec.h"

namespace kestrum {

namespace {

constexpr std::string_view kLocalMarker = "file:///";

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool NamesDrive(std::string_view path) {
  return path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':';
}

}  // namespace

bool IsLocalPicture(std::string_view url) {
  if (url.size() < kLocalMarker.size()) return false;
  for (size_t i = 0; i + kLocalMarker.size() <= url.size(); ++i) {
    size_t k = 0;
    while (k < kLocalMarker.size() && AsciiLower(url[i + k]) == kLocalMarker[k]) ++k;
    if (k == kLocalMarker.size()) return true;
  }
  return false;
}

LocalPicture LocalPictureFor(std::string_view url) {
  const std::string_view rest = url.size() > kLocalMarker.size() ? url.substr(kLocalMarker.size()) : std::string_view();
  const std::string onDisk = text::Utf8FromGbk(rest);
  return {NamesDrive(rest) ? std::filesystem::path(onDisk) : std::filesystem::path("/" + onDisk), std::string(rest)};
}

bool LocalPictureExists(const LocalPicture& picture) {
  std::error_code ec;
  return picture.file.is_absolute() && std::filesystem::is_regular_file(picture.file, ec);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t hit = text.find(from);
  if (hit == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + (to.size() > from.size() ? to.size() - from.size() : 0));
  size_t start = 0;
  for (; hit != std::string::npos; hit = text.find(from, start)) {
    out.append(text, start, hit - start);
    out.append(to);
    start = hit + from.size();
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

}  // namespace kestrum
