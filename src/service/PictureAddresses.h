#pragma once
// Finding the pictures of an item description: the src of every img tag, every
// CSS url(...) (in style attributes and style blocks) and every "file:///"
// address, in the order they stand in the text. Addresses are returned exactly
// as written, entities included, because clients replace them by plain
// substring search.

#include <string>
#include <string_view>
#include <vector>

namespace kestrum::service {

// Only http://, https:// and file:/// addresses are pictures that can move;
// each address is listed once, at its first place.
std::vector<std::string> FindPictureAddresses(std::string_view description);

// Whole-text match; "*" matches any run of characters, "?" one character.
bool GlobMatch(std::string_view pattern, std::string_view text);

}  // namespace kestrum::service
