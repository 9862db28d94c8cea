#pragma once
// Picture addresses: which ones are local files, where those files are, and
// the replacement of an address in a description.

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

// Only an absolute path to a regular file (or a link to one) counts.
bool LocalPictureExists(const LocalPicture& picture);

// Every occurrence of `from`, exact and case-sensitive, from left to right;
// the inserted text is never searched again. An empty `from` changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// ReplaceAll of whole addresses only: an occurrence directly followed by a
// character that would continue an address (a letter, a digit, or one of
// "-_.~%/?#=") is the start of a longer address, such as a size variant
// "a.jpg_310x310.jpg" of "a.jpg", and is left alone.
void ReplaceAddress(std::string& text, std::string_view from, std::string_view to);

}  // namespace kestrum
