#pragma once
// Runs kestrum-cli as a child process and collects what it printed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace kestrum::test {

struct CliResult {
  int status = -1;
  std::string out, err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline CliResult RunCli(const std::vector<std::string>& args) {
  TempDir dir;
  std::string cmd = ShellQuote(KESTRUM_CLI);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " 2>" + ShellQuote((dir / "err").string()) + " </dev/null";
  CliResult r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 65536> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = ReadFile(dir / "err");
  return r;
}

// A run that must fail: its exit status and a part of what it says on stderr.
struct CliFailure {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string errHas;
};

// Failures print nothing on stdout.
inline void ExpectFailures(const std::vector<CliFailure>& cases) {
  for (const auto& c : cases) {
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.name << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.name;
  }
}

// kestrum-cli running beside the test: its standard output read line by line
// as it comes, signals sent at chosen moments, and time limits on every wait,
// so a hung run fails the test instead of blocking it.
class CliProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // program: the tool's path; a link to it elsewhere keeps the backups it
  // makes beside itself out of the build folder.
  explicit CliProcess(const std::vector<std::string>& args, const std::string& program = KESTRUM_CLI) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errPath = (dir_ / "err").string();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // Only async-signal-safe calls between fork and exec: the test process
    // may run server threads.
    pid_ = ::fork();
    if (pid_ == 0) {
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = ::open("/dev/null", O_RDONLY);
      if (err < 0 || in < 0 || ::dup2(fds[1], 1) < 0 || ::dup2(err, 2) < 0 || ::dup2(in, 0) < 0) ::_exit(127);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return;
    }
    out_ = fds[0];
  }

  ~CliProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      Reap(true);
    }
    if (out_ >= 0) ::close(out_);
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool Started() const { return out_ >= 0; }

  // The next line of standard output without its line break; nullopt at the
  // end of the output or when none came within the limit.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const size_t end = out.find('\n', lineStart_);
      if (end != std::string::npos) {
        std::string line = out.substr(lineStart_, end - lineStart_);
        lineStart_ = end + 1;
        return line;
      }
      if (!ReadSome(deadline)) return std::nullopt;
    }
  }

  void Signal(int sig) {
    if (pid_ > 0 && !exited_) ::kill(pid_, sig);
  }

  // Whether the child has ended, without waiting for it.
  bool Ended() { return pid_ <= 0 || exited_ || Reap(false); }

  // Collects the rest of the output and the exit. A child still running at
  // the limit is killed and the result is -1; a child ended by a signal
  // gives 128 + the signal, as a shell reports it.
  int Wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (ReadSome(deadline)) {
    }
    if (pid_ <= 0) return -1;
    while (!exited_ && Clock::now() < deadline) {
      if (!Reap(false)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      Reap(true);
      return -1;
    }
    return status_;
  }

  std::string Err() const { return ReadFile(dir_ / "err"); }

  std::string out;  // standard output so far

 private:
  // Appends what arrives before the deadline; false at the end of the output or the deadline.
  bool ReadSome(Clock::time_point deadline) {
    if (out_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    std::array<char, 65536> buf;
    const ssize_t n = ::read(out_, buf.data(), buf.size());
    if (n <= 0) return false;
    out.append(buf.data(), static_cast<size_t>(n));
    return true;
  }

  // True once the child's exit has been collected.
  bool Reap(bool block) {
    int raw = 0;
    const pid_t r = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
    if (r != pid_) return false;
    exited_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    return true;
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int out_ = -1;
  size_t lineStart_ = 0;
  bool exited_ = false;
  int status_ = -1;
};

// Reads the move's output until `items` items have been settled on screen
// (their totals lines); false when the run ended before.
inline bool WaitForSettled(CliProcess& cli, int items) {
  for (int seen = 0; seen < items;) {
    const auto line = cli.ReadLine(std::chrono::seconds(30));
    if (!line) return false;
    seen += line->starts_with("共");
  }
  return true;
}

}  // namespace kestrum::test
