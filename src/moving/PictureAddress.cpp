/*
 * Recognises local picture addresses and maps them to files, opens those files under checks on
 * kind, size and first bytes, and replaces addresses in description text. An OpenedPicture owns
 * its descriptor and closes it; on any refusal the file is closed before returning and the object
 * holds -1. ReplaceAll and ReplaceAddress share one scan and differ only in which matches it
 * accepts.
 */
#include "moving/PictureAddress.h"

#include <system_error>

#include "platform/SystemFile.h"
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

std::filesystem::path LocalPicturePath(std::string_view rest) {
  const std::string onDisk = text::Utf8FromGbk(rest);
  return platform::PathFromUtf8(NamesDrive(rest) ? onDisk : "/" + onDisk);
}

LocalPicture LocalPictureFor(std::string_view url) {
  // Always drops the first eight characters, wherever the marker stood; an address of eight
  // characters or fewer gives an empty rest.
  const std::string_view rest = url.size() > kLocalMarker.size() ? url.substr(kLocalMarker.size()) : std::string_view();
  return {LocalPicturePath(rest), std::string(rest)};
}

bool StartsLikePicture(std::string_view head) {
  auto starts = [&](std::string_view magic, size_t at = 0) {
    return head.size() >= at + magic.size() && head.substr(at, magic.size()) == magic;
  };
  // BMP needs twelve bytes in hand, and WebP needs "WEBP" at offset 8, so both fail on a file
  // shorter than the twelve bytes read.
  return starts("\xFF\xD8\xFF") || starts("\x89PNG\r\n\x1A\n") || starts("GIF87a") || starts("GIF89a") ||
         (starts("BM") && head.size() >= 12) || (starts("RIFF") && starts("WEBP", 8));
}

OpenedPicture::~OpenedPicture() {
  if (fd_ >= 0) platform::CloseFile(fd_);
}

OpenedPicture::OpenedPicture(OpenedPicture&& other) noexcept
    : fd_(other.fd_), size_(other.size_), refusal_(other.refusal_) {
  // The source gives up its descriptor, so only this object's destructor closes it.
  other.fd_ = -1;
}

OpenedPicture OpenLocalPicture(const std::filesystem::path& file) {
  if (!file.is_absolute()) return {};
  const int fd = platform::OpenFile(file, platform::kOpenRead | platform::kOpenNonBlock);
  if (fd < 0) return {};
  platform::FileStatus st;
  LocalRefusal refusal = LocalRefusal::None;
  if (platform::StatFile(fd, st) != 0 || !st.regular || platform::IsMadeUpFile(fd))
    refusal = LocalRefusal::NotRegular;
  else if (st.size > kMaxLocalPictureBytes)
    refusal = LocalRefusal::TooLarge;
  if (refusal == LocalRefusal::None) {
    char head[12];
    const int64_t got = platform::ReadFileAt(fd, head, sizeof head, 0);
    // A short read is judged on what it got: an empty file reads 0 bytes and is refused as
    // NotPicture.
    if (got < 0 || !StartsLikePicture({head, static_cast<size_t>(got)})) refusal = LocalRefusal::NotPicture;
  }
  if (refusal != LocalRefusal::None) {
    platform::CloseFile(fd);
    return OpenedPicture(-1, 0, refusal);
  }
  // Cleared after the checks so that the upload's reads wait for data as usual.
  platform::MakeBlocking(fd);
  return OpenedPicture(fd, st.size, LocalRefusal::None);
}

namespace {

bool ContinuesAddress(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_.~%/?#=").find(c) != std::string_view::npos;
}

template <class Accept>
void ReplaceWhere(std::string& text, std::string_view from, std::string_view to, Accept accept) {
  if (from.empty()) return;
  std::string out;
  size_t start = 0;
  bool changed = false;
  // The text is not changed while scanning: output goes to `out`, and an accepted hit moves the
  // search past itself, so inserted text is never searched and `accept` sees the original
  // characters.
  for (size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, hit + 1)) {
    if (hit < start || !accept(hit + from.size())) continue;
    if (!changed) out.reserve(text.size() + (to.size() > from.size() ? to.size() - from.size() : 0));
    changed = true;
    out.append(text, start, hit - start);
    out.append(to);
    start = hit + from.size();
    hit = start - 1;
  }
  if (!changed) return;
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

}  // namespace

bool NamesWholeAddress(std::string_view text, std::string_view address) {
  if (address.empty()) return false;
  for (size_t hit = text.find(address); hit != std::string_view::npos; hit = text.find(address, hit + 1)) {
    const size_t end = hit + address.size();
    const bool openEnd = end >= text.size() || !ContinuesAddress(text[end]);
    // "=" may stand right in front: an attribute value without quotes.
    const char before = hit == 0 ? ' ' : text[hit - 1];
    // In "src=a.jpg>" the hit for "a.jpg" has '=' before it and '>' after it, so it counts; a ':'
    // in front never does.
    const bool openStart = before == '=' || (!ContinuesAddress(before) && before != ':');
    if (openStart && openEnd) return true;
  }
  return false;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  ReplaceWhere(text, from, to, [](size_t) { return true; });
}

void ReplaceAddress(std::string& text, std::string_view from, std::string_view to) {
  ReplaceWhere(text, from, to, [&](size_t end) { return end >= text.size() || !ContinuesAddress(text[end]); });
}

}  // namespace kestrum
