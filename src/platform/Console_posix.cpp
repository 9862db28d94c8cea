/*
 * On POSIX the arguments are already bytes and are passed through as they are, the console needs
 * no preparation, and printing is plain stdio.
 */
#include "platform/Console.h"

#include <csignal>
#include <cstdarg>

namespace kestrum::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

void PrepareConsole() {}

void Print(std::FILE* to, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(to, format, args);
  va_end(args);
}

void Put(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

// With SIGPIPE ignored, such a write fails with EPIPE instead of ending the process.
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace kestrum::platform
