#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "cli/Password.h"
#include "platform/Console.h"

namespace kestrum::cli {

// Reads one line from the terminal with echo off, so the password never
// shows on the screen nor in the process list. Key by key: Ctrl-C ends the
// prompt at once (a byte rather than a signal, so the terminal never stays
// silent after it), and the erase keys are ours to handle.
std::optional<std::string> AskPassword(const std::string& user) {
  const int fd = STDIN_FILENO;
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) return std::nullopt;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG | ICANON);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  // Silent before the prompt shows, so nothing typed after it is echoed or flushed.
  if (::tcsetattr(fd, TCSAFLUSH, &quiet) != 0) return std::nullopt;
  platform::Print(stderr, "password for %s: ", user.c_str());
  std::fflush(stderr);
  std::string line;
  bool ended = false, interrupted = false;
  for (char c; ::read(fd, &c, 1) == 1;) {
    const auto key = static_cast<cc_t>(c);
    ended = c == '\n' || c == '\r';
    interrupted = key == saved.c_cc[VINTR];
    if (ended || interrupted) break;
    if (key == saved.c_cc[VEOF]) {
      if (line.empty()) break;  // end of input, as on an empty line
      continue;
    }
    if (key == saved.c_cc[VERASE] || c == '\b' || c == 0x7F) {
      // One character back: a UTF-8 character's continuation bytes with it.
      while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) line.pop_back();
      if (!line.empty()) line.pop_back();
      continue;
    }
    if (key == saved.c_cc[VKILL]) {
      line.clear();
      continue;
    }
    line.push_back(c);
  }
  ::tcsetattr(fd, TCSAFLUSH, &saved);
  std::fputc('\n', stderr);
  if (interrupted || (!ended && line.empty())) return std::nullopt;
  return line;
}

}  // namespace kestrum::cli
