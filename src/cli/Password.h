#pragma once
// Reading the password from the terminal with echo off, so it never shows on
// the screen nor in the process list (Password_posix.cpp, Password_win.cpp).

#include <optional>
#include <string>

namespace kestrum::cli {

// One line after the prompt "password for <user>: "; nullopt on Ctrl-C, at
// the end of input with nothing typed, or when there is no terminal.
std::optional<std::string> AskPassword(const std::string& user);

}  // namespace kestrum::cli
