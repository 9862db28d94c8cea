#pragma once
// What a console program gets from the system before it starts its work
// (Console_posix.cpp, Console_win.cpp).

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::platform {

// The command line as UTF-8, the program's name first. On Windows it is read
// in UTF-16 from the system, as the ANSI code page cannot hold every name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard output and error as the Linux program writes them: bytes as they
// are ("\n" stays "\n"), and UTF-8 shown as such on a Windows console.
void PrepareConsole();

// printf for the command line's output. Text is UTF-8 everywhere; on a
// Windows console it is written as UTF-16, which every console shows right
// whatever its code page, while a file or pipe gets the bytes as on Linux.
[[gnu::format(gnu_printf, 2, 3)]] void Print(std::FILE* to, const char* format, ...);
void Put(std::FILE* to, std::string_view text);

// A write to a closed pipe or socket fails with an error rather than ending
// the program (SIGPIPE; Windows has no such signal).
void IgnoreBrokenPipes();

}  // namespace kestrum::platform
