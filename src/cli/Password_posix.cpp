#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "cli/Password.h"
#include "platform/Console.h"

namespace kestrum::cli {

// Reads one line from the terminal with echo off, so the password never
// shows on the screen nor in the process list. Ctrl-C arrives as a byte
// rather than a signal, so the terminal never stays silent after it.
std::optional<std::string> AskPassword(const std::string& user) {
  const int fd = STDIN_FILENO;
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) return std::nullopt;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
  quiet.c_lflag |= ECHONL;
  // Silent before the prompt shows, so nothing typed after it is echoed or flushed.
  if (::tcsetattr(fd, TCSAFLUSH, &quiet) != 0) return std::nullopt;
  platform::Print(stderr, "password for %s: ", user.c_str());
  std::fflush(stderr);
  std::string line;
  bool ended = false, interrupted = false;
  for (char c; ::read(fd, &c, 1) == 1;) {
    ended = c == '\n';
    interrupted = c == saved.c_cc[VINTR];
    if (ended || interrupted) break;
    line.push_back(c);
  }
  ::tcsetattr(fd, TCSAFLUSH, &saved);
  if (interrupted) std::fputc('\n', stderr);
  if (interrupted || (!ended && line.empty())) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace kestrum::cli
