#pragma once
// UTF-8 to and from the UTF-16 of the Win32 calls, for the replacement
// program and the upgrader's Windows side (defined in
// ReplacementSystem_win.cpp; Windows only). Paths are UTF-8 with "/" between
// folders on our side and UTF-16 with "\" on the system's.

#include <string>
#include <string_view>

namespace kestrum::replacement::sys {

std::wstring WideText(std::string_view utf8);
// A path for the system, with its own separator.
std::wstring Wide(std::string_view utf8);
// UTF-8 with every separator a "/".
std::string Utf8(std::wstring_view wide);
// The system's text for an error code, and the code.
std::string ErrorText(unsigned long error);
// One argument of a command line as the C runtime's parser reads it back.
std::wstring Quoted(const std::wstring& argument);

}  // namespace kestrum::replacement::sys
