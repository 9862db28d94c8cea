// Runs the built upgrader4 against a fake application in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ListedDownloads.h"
#include "TestSupport.h"
#include "upgrader4/Replacement.h"

extern char** environ;

namespace kestrum::replacement {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using test_support::Download;

// fork + execve with the given environment overrides; stderr into a file.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& stderrPath = "/dev/null") {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("XDG_RUNTIME_DIR=") || entry.starts_with(std::string(kWaitPidVariable) + "=")) continue;
    env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argp;
  for (const auto& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
  argp.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::dup2(fd, 2);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status, or -1 after killing a child that took longer than the limit.
int WaitExit(pid_t pid, std::chrono::seconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The restarted program is detached, so its output is awaited.
std::string WaitForLines(const fs::path& p, size_t lines) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  std::string text;
  while (std::chrono::steady_clock::now() < end) {
    text = ReadFile(p);
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    std::this_thread::sleep_for(5ms);
  }
  return text;
}

// A fake application: a script that notes its arguments in out.txt.
std::string Script(const fs::path& out, const std::string& tag, const std::string& before = "") {
  return "#!/bin/sh\n" + before + "echo \"" + tag + " $#:$1\" >> '" + out.string() + "'\n";
}

class Upgrader4Process : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = dir_ / "my app";  // a space: the path arrives in two pieces
    fs::create_directories(app_);
    ASSERT_EQ(::mkdir((runtime_ / "kestrum-upgrade").c_str(), 0700), 0);
    out_ = dir_ / "out.txt";
  }
  std::string App() const { return (app_ / "kestrum").string(); }
  void WriteExecutable(const fs::path& p, const std::string& content) {
    WriteFile(p, content);
    ::chmod(p.c_str(), 0755);
  }
  // The list of checked files the application leaves for upgrader4.
  void WriteMarker(bool setup, const std::vector<ListedFile>& files) {
    std::string error;
    ASSERT_TRUE(WritePendingMarker({App(), setup, files}, &error)) << error;
  }
  void WriteQueue(const std::vector<std::string>& destinations) { WriteFile(QueuePath(), FormatQueue(destinations)); }
  fs::path QueuePath() const { return runtime_ / "kestrum-upgrade" / std::string(kQueueFileName); }
  pid_t StartUpgrader(char digit, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = extraEnv;
    env.push_back("XDG_RUNTIME_DIR=" + runtime_.path().string());
    return Spawn({KESTRUM_UPGRADER4, (dir_ / "my").string(), "app/kestrum", std::string("+/afterupgrade") + digit}, env,
                 (dir_ / "stderr.txt").string());
  }
  std::string Stderr() const { return ReadFile(dir_ / "stderr.txt"); }

  TempDir dir_;
  TempDir runtime_;
  fs::path app_;
  fs::path out_;
};

TEST_F(Upgrader4Process, ReplacesFilesAndRestartsTheApplication) {
  WriteExecutable(App(), Script(out_, "old"));
  // The restarted program finds the marker and the queue gone already, so a
  // restart that fails never repeats the moves.
  const ListedFile app =
      Download(App(), Script(out_, "new",
                             "[ -e '" + (app_ / std::string(kPendingMarkerName)).string() + "' ] && echo marker >> '" +
                                 out_.string() + "'\n[ -e '" + QueuePath().string() + "' ] && echo queue >> '" +
                                 out_.string() + "'\n"));
  WriteFile(app_ / "lib" / "data.bin", "old data");
  const ListedFile data = Download(app_ / "lib" / "data.bin", "new data");
  const ListedFile dll = Download(app_ / "Data.dll", "new dll");
  // Half of another copy's download: not on the list, so not moved.
  WriteFile(app_ / "Other.dll.uTMP", "half");
  WriteMarker(false, {app, data, dll});
  WriteFile(app_ / std::string(kDownloadJournalName), "");
  WriteQueue({(app_ / "lib" / "data.bin").string()});

  EXPECT_EQ(WaitExit(StartUpgrader('0')), 0) << Stderr();
  EXPECT_EQ(WaitForLines(out_, 1), "new 1:/afterupgrade\n");
  EXPECT_EQ(ReadFile(app_ / "lib" / "data.bin"), "new data");
  EXPECT_EQ(ReadFile(app_ / "Data.dll"), "new dll");
  EXPECT_EQ(ReadFile(app_ / "Other.dll.uTMP"), "half");
  EXPECT_FALSE(fs::exists(app_ / "Other.dll"));
  EXPECT_FALSE(fs::exists(app_ / "kestrum.uTMP"));
  EXPECT_FALSE(fs::exists(QueuePath()));
  EXPECT_FALSE(fs::exists(app_ / std::string(kPendingMarkerName)));
  EXPECT_FALSE(fs::exists(app_ / std::string(kDownloadJournalName)));
}

TEST_F(Upgrader4Process, AFailedUpgradeSaysSoAndStartsTheOldVersion) {
  const struct {
    const char* name;
    bool marker;
    const char* message;
  } cases[] = {
      {"a listed download is missing", true, "gone.txt.uTMP is missing"},
      {"no list of checked files", false, "no readable list of checked downloads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out_);
    WriteExecutable(App(), Script(out_, "old"));
    const ListedFile app = Download(App(), Script(out_, "new"));
    if (c.marker) WriteMarker(false, {app, {(app_ / "gone.txt").string(), 3, Sha256Hex("new")}});

    EXPECT_EQ(WaitExit(StartUpgrader('0')), 1);
    EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("the upgrade failed"), std::string::npos) << Stderr();
    // Started without the restart argument: it was not upgraded.
    EXPECT_EQ(WaitForLines(out_, 1), "old 0:\n");
    EXPECT_EQ(ReadFile(App()), Script(out_, "old"));
    EXPECT_FALSE(fs::exists(app_ / std::string(kPendingMarkerName)));
    fs::remove(app_ / "kestrum.uTMP");
  }
}

TEST_F(Upgrader4Process, WaitsForTheRunningApplication) {
  const struct {
    const char* name;
    bool busyFile;  // the application's own file is running, or only a process named by pid
  } cases[] = {{"running program file", true}, {"process named in the environment", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out_);
    pid_t running = 0;
    std::vector<std::string> env;
    if (c.busyFile) {
      fs::copy_file("/bin/sleep", App(), fs::copy_options::overwrite_existing);
      ::chmod(App().c_str(), 0755);
      running = Spawn({App(), "0.6"}, {});
      // Only once it has started is its file busy; before, upgrader4 would rightly replace it at once.
      for (int i = 0; i < 1000; ++i) {
        const int fd = ::open(App().c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 && errno == ETXTBSY) break;
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(1ms);
      }
    } else {
      WriteExecutable(App(), Script(out_, "old"));
      running = Spawn({"/bin/sleep", "0.6"}, {});
      env.push_back(std::string(kWaitPidVariable) + "=" + std::to_string(running));
    }
    WriteMarker(false, {Download(App(), Script(out_, "new"))});
    const pid_t upgrader = StartUpgrader('0', env);

    std::this_thread::sleep_for(200ms);
    int status = 0;
    const bool upgraderRunning = ::waitpid(upgrader, &status, WNOHANG) == 0;
    const bool downloadWaiting = fs::exists(app_ / "kestrum.uTMP");
    // Only meaningful while the application still runs; a very slow machine may let it end first.
    if (::waitpid(running, &status, WNOHANG) == 0) {
      EXPECT_TRUE(upgraderRunning);
      EXPECT_TRUE(downloadWaiting);
      // Reaped here, so its pid disappears as soon as it ends.
      EXPECT_EQ(WaitExit(running), 0);
    }
    if (upgraderRunning) {
      EXPECT_EQ(WaitExit(upgrader), 0) << Stderr();
    }
    EXPECT_EQ(WaitForLines(out_, 1), "new 1:/afterupgrade\n");
  }
}

// The program that started upgrader4 has ended and its id now belongs to a
// stranger that sleeps on: the handed process descriptor says the program is
// gone, so the upgrade goes on at once.
TEST_F(Upgrader4Process, AReusedProcessIdDoesNotHoldTheUpgrade) {
  const pid_t stranger = Spawn({"/bin/sleep", "60"}, {});
  const pid_t program = ::fork();
  if (program == 0) ::_exit(0);
  const int handed = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
  ASSERT_GE(handed, 0) << std::strerror(errno);
  ASSERT_EQ(WaitExit(program), 0);
  ASSERT_EQ(::fcntl(handed, F_SETFD, 0), 0);
  WriteExecutable(App(), Script(out_, "old"));
  WriteMarker(false, {Download(App(), Script(out_, "new"))});
  const pid_t upgrader = StartUpgrader('0', {std::string(kWaitPidVariable) + "=" + std::to_string(stranger),
                                             std::string(kWaitHandleVariable) + "=" + std::to_string(handed)});
  ::close(handed);
  const int status = WaitExit(upgrader, 20s);
  ::kill(stranger, SIGKILL);
  WaitExit(stranger);
  EXPECT_EQ(status, 0) << "upgrader4 waited for the stranger: " << Stderr();
  EXPECT_EQ(WaitForLines(out_, 1), "new 1:/afterupgrade\n");
}

TEST_F(Upgrader4Process, ExternalSetupRunsToTheEndBeforeTheApplication) {
  WriteExecutable(App(), Script(out_, "old"));
  // A setup that is slow to finish: started detached, the application would write first.
  WriteMarker(
      true, {Download(App(), Script(out_, "new")), Download(app_ / "setup.exe", Script(out_, "setup", "sleep 0.3\n"))});

  EXPECT_EQ(WaitExit(StartUpgrader('1')), 0) << Stderr();
  EXPECT_EQ(WaitForLines(out_, 2), "setup 1:/afterupgrade\nnew 1:/afterupgrade\n");
  EXPECT_FALSE(fs::exists(app_ / "setup.exe"));
  EXPECT_FALSE(fs::exists(app_ / "setup.exe.uTMP"));
}

TEST_F(Upgrader4Process, ExitStatus) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"no arguments: what it is", {}, 0, "once the program has closed"},
      {"no \"+\"", {"/x/kestrum"}, 1, "command line"},
      {"nothing to start", {"/nonexistent/kestrum", "+/afterupgrade0"}, 1, "cannot start /nonexistent/kestrum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv{KESTRUM_UPGRADER4};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const fs::path err = dir_ / "stderr.txt";
    EXPECT_EQ(WaitExit(Spawn(argv, {"XDG_RUNTIME_DIR=" + runtime_.path().string()}, err.string())), c.status);
    EXPECT_NE(ReadFile(err).find(c.message), std::string::npos) << ReadFile(err);
  }
}

}  // namespace
}  // namespace kestrum::replacement
