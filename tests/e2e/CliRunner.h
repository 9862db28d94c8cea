#pragma once
// Runs kestrum-cli as a child process and collects what it printed.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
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

}  // namespace kestrum::test
