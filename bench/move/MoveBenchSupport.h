#pragma once
// What the move benchmarks share: the stand-in as a child process, CPU
// times, and a generated package of items with three pictures each.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "moving/Login.h"
#include "package/PackageFormat.h"
#include "package/PackageLoader.h"
#include "platform/TextCodec.h"

extern char** environ;

namespace kestrum::bench {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

inline const char* const kSources[] = {"dress-1.jpg", "dress-2.jpg", "shirt-bg.jpg"};

inline double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Cpu {
  double user = 0, sys = 0;
  double Total() const { return user + sys; }
  Cpu operator-(const Cpu& o) const { return {user - o.user, sys - o.sys}; }
};

inline Cpu CpuOf(const rusage& u) {
  return {u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6, u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6};
}

inline Cpu SelfCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuOf(u);
}

// Starts a program with its standard output on `outFd` (-1: /dev/null).
inline pid_t Spawn(std::vector<std::string> args, int outFd, int closeFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The stand-in as a child process; its address from the line it prints.
class StandInProcess {
 public:
  StandInProcess(const std::string& program, const fs::path& work) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = Spawn({program, "--config", (work / "config.json").string(), "--data", (work / "data").string(), "--quiet"},
                 fds[1], fds[0]);
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[256];
    const std::string prefix = "listening on ";
    if (pid_ > 0 && out && std::fgets(line, sizeof line, out) && std::string(line).starts_with(prefix)) {
      url_ = line + prefix.size();
      url_.erase(url_.find_first_of("\r\n"));
    }
    if (out) std::fclose(out);
  }
  ~StandInProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  const std::string& url() const { return url_; }

  // CPU time used so far, from /proc.
  Cpu Used() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name in parentheses; utime and stime are the 14th and 15th.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    Cpu cpu;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) cpu.user = std::stod(field) / sysconf(_SC_CLK_TCK);
      if (i == 15) cpu.sys = std::stod(field) / sysconf(_SC_CLK_TCK);
    }
    return cpu;
  }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

// Descriptions of about a kilobyte, three pictures each, every address its own.
inline void WritePackage(const fs::path& file, int items, const std::string& pictures, const std::string& run) {
  const std::string words = text::GbkFromUtf8("春季新款碎花连衣裙，面料柔软纯棉透气，修身显瘦，做工精细，");
  std::string text = text::GbkFromUtf8(
      "version 1.00\r\ntitle\tcid\tseller_cids\tprice\tnum\tdescription\tpicture\r\n"
      "宝贝名称\t宝贝类目\t店铺类目\t宝贝价格\t宝贝数量\t宝贝描述\t新图片\t运费承担\t销售属性组合\r\n");
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    text += "\"" + words.substr(0, 18) + " " + n + "\"\t50010850\t1\t128.00\t30\t\"";
    for (int p = 0; p < 3; ++p) {
      text += "<p>" + words + words + words.substr(0, 40) + "</p><p><img src=\"\"" + pictures + "/p" +
              std::to_string(p + 1) + ".jpg?run=" + run + "&amp;item=" + n + "\"\" /></p>";
    }
    text += "\"\t\"main:1:0:|;\"\t2\t\"\"\r\n";
  }
  WriteUnicodeText(file, text, true);
}

class QuietLoginView : public LoginView {
 public:
  void ShowLoginError(const std::string& message) override { error = text::Utf8FromGbk(message); }
  void LoginDone() override { done = true; }
  bool done = false;
  std::string error;
};

// Pictures moved and items that still point at the source, in the file on disk.
inline std::pair<size_t, size_t> Outcome(const fs::path& file) {
  RunTables tables;
  tables.csvFileName = file.string();
  if (!LoadPackage(tables)) return {0, 0};
  size_t moved = 0, left = 0;
  for (const auto& item : tables.baobeiList) {
    for (size_t at = item.description.find("/photos/"); at != std::string::npos;
         at = item.description.find("/photos/", at + 1))
      ++moved;
    left += item.description.find("/pictures/") != std::string::npos;
  }
  return {moved, left};
}

}  // namespace kestrum::bench
