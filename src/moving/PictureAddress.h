#pragma once
// Picture addresses: which ones are local files, where those files are, and
// the replacement of an address in a description.

#include <cstdint>
#include <string>
#include <string_view>

#include "moving/PhotoService.h"

namespace kestrum {

// True when the address, lower-cased, contains "file:///" anywhere.
bool IsLocalPicture(std::string_view url);

// The file behind a local address. Its name on the wire is the address
// without its first eight characters. Here a file path is absolute, so
// "file:///home/u/a.jpg" is "/home/u/a.jpg"; an address naming a drive
// ("file:///D:/a.jpg") keeps "D:/a.jpg", which names no file on this system.
LocalPicture LocalPictureFor(std::string_view url);
// The file of an address's text after "file:///", by the same rule.
std::filesystem::path LocalPicturePath(std::string_view rest);

// A local picture is sent only when it is a regular file (a link to one
// counts) outside /proc and /sys, of at most this size, that starts like a
// JPEG, PNG, GIF, BMP or WebP picture; anything else could hang the read,
// leak what the system holds (a key, a password list named by a package from
// someone else), or fill the memory.
inline constexpr uint64_t kMaxLocalPictureBytes = uint64_t{64} << 20;

enum class LocalRefusal { None, Missing, NotRegular, TooLarge, NotPicture };

// True when the bytes start like a JPEG, PNG, GIF, BMP or WebP picture.
bool StartsLikePicture(std::string_view head);

// An open local picture, positioned at its start; closed with the object.
class OpenedPicture {
 public:
  OpenedPicture() = default;
  OpenedPicture(int fd, uint64_t size, LocalRefusal refusal) : fd_(fd), size_(size), refusal_(refusal) {}
  ~OpenedPicture();
  OpenedPicture(OpenedPicture&& other) noexcept;
  OpenedPicture& operator=(OpenedPicture&&) = delete;
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  LocalRefusal refusal() const { return refusal_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  LocalRefusal refusal_ = LocalRefusal::Missing;
};

// Opens without blocking (a FIFO never holds it up) and checks the rules
// above; of the content only the first bytes are read.
OpenedPicture OpenLocalPicture(const std::filesystem::path& file);

// Whether the text names the address as a whole: bounded on both sides by
// what cannot continue an address (quotes, spaces, tags, text), so that
// "a.jpg" is not named by "a.jpg.orig" nor by "x/a.jpg".
bool NamesWholeAddress(std::string_view text, std::string_view address);

// Every occurrence of `from`, exact and case-sensitive, from left to right;
// the inserted text is never searched again. An empty `from` changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// ReplaceAll of whole addresses only: an occurrence directly followed by a
// character that would continue an address (a letter, a digit, or one of
// "-_.~%/?#=") is the start of a longer address, such as a size variant
// "a.jpg_310x310.jpg" of "a.jpg", and is left alone.
void ReplaceAddress(std::string& text, std::string_view from, std::string_view to);

}  // namespace kestrum
