// A whole move against the stand-in photo service on loopback: ITEMS items
// with three pictures each, served by the stand-in's own static folder. The
// stand-in runs as a separate process, so the CPU time of the client is its
// own work, and the stand-in's is reported apart.
//
// Two runs, each on a fresh package:
//   1. ITEMS items (default 20,000) moved by the moving worker in this process
//      over the HTTP client, with a timed copy of the command line's view: run
//      time, client CPU time, and the shares of the run spent in SavePackage
//      and in the display step;
//   2. CLI_ITEMS items (default 5,000, to keep the whole benchmark within a
//      few minutes) moved by kestrum-cli move as a user runs it: its wall time
//      against its CPU time.
//
//   bench_move SERVICE_PROGRAM CLI_PROGRAM PICTURE_FOLDER [ITEMS [CLI_ITEMS]]
// PICTURE_FOLDER holds the three source pictures (the demo's). Everything is
// made in a temporary folder that is removed afterwards.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ConsoleMovingView.h"
#include "moving/AlbumSelection.h"
#include "moving/DisplayStep.h"
#include "moving/FormEncoding.h"
#include "moving/HttpPhotoService.h"
#include "moving/Login.h"
#include "moving/MoveWorker.h"
#include "moving/MovingTexts.h"
#include "package/PackageFormat.h"
#include "package/PackageLoader.h"
#include "platform/TextCodec.h"

extern char** environ;

namespace {

using namespace kestrum;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kSources[] = {"dress-1.jpg", "dress-2.jpg", "shirt-bg.jpg"};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Cpu {
  double user = 0, sys = 0;
  double Total() const { return user + sys; }
  Cpu operator-(const Cpu& o) const { return {user - o.user, sys - o.sys}; }
};

Cpu CpuOf(const rusage& u) {
  return {u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6, u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6};
}

Cpu SelfCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuOf(u);
}

// Starts a program with its standard output on `outFd` (-1: /dev/null).
pid_t Spawn(std::vector<std::string> args, int outFd, int closeFd = -1) {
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
void WritePackage(const fs::path& file, int items, const std::string& pictures, const std::string& run) {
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

// One item whose description is about `megabytes` MB of text around its three pictures.
void WriteLargeDescriptionPackage(const fs::path& file, int megabytes, const std::string& pictures) {
  const std::string words = text::GbkFromUtf8("春季新款碎花连衣裙，面料柔软纯棉透气，修身显瘦，做工精细，");
  std::string text = text::GbkFromUtf8(
      "version 1.00\r\ntitle\tcid\tseller_cids\tprice\tnum\tdescription\tpicture\r\n"
      "宝贝名称\t宝贝类目\t店铺类目\t宝贝价格\t宝贝数量\t宝贝描述\t新图片\t运费承担\t销售属性组合\r\n");
  text += "\"big\"\t50010850\t1\t128.00\t30\t\"";
  std::string filler;
  while (filler.size() < size_t(megabytes) << 20) filler += "<p>" + words + "</p>";
  for (int p = 0; p < 3; ++p)
    text += filler.substr(0, filler.size() / 3) + "<p><img src=\"\"" + pictures + "/p" + std::to_string(p + 1) +
            ".jpg?run=big\"\" /></p>";
  text += "\"\t\"main:1:0:|;\"\t2\t\"\"\r\n";
  WriteUnicodeText(file, text, true);
}

// The command line's own view writing to /dev/null, timed.
class TimedConsoleView : public MovingView {
 public:
  explicit TimedConsoleView(const RunTables& tables)
      : out_(std::fopen("/dev/null", "w")), console_(tables, out_, false) {}
  ~TimedConsoleView() override { std::fclose(out_); }

  void SetEnabled(MovingControl c, bool on) override { Other([&] { console_.SetEnabled(c, on); }); }
  void SetVisible(MovingControl c, bool on) override { Other([&] { console_.SetVisible(c, on); }); }
  void ClearLog() override { Other([&] { console_.ClearLog(); }); }
  void SelectRow(int row) override { Other([&] { console_.SelectRow(row); }); }
  void SetStatusCell(const GridCell& cell) override { Other([&] { console_.SetStatusCell(cell); }); }

  void ShowDisplayStep(const DisplayStep& step) override {
    const auto start = Clock::now();
    ++steps;
    console_.ShowDisplayStep(step);
    time += Clock::now() - start;
  }
  MessageAnswer ShowMessage(const MessageBoxRequest& box) override { return console_.ShowMessage(box); }

  Clock::duration time{};
  long steps = 0, otherCalls = 0;

 private:
  template <typename F>
  void Other(F call) {
    const auto start = Clock::now();
    ++otherCalls;
    call();
    time += Clock::now() - start;
  }

  FILE* out_;
  cli::ConsoleMovingView console_;
};

class QuietLoginView : public LoginView {
 public:
  void ShowLoginError(const std::string& message) override { error = text::Utf8FromGbk(message); }
  void LoginDone() override { done = true; }
  bool done = false;
  std::string error;
};

// Pictures moved and items that still point at the source, in the file on disk.
std::pair<size_t, size_t> Outcome(const fs::path& file) {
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

bool InProcessRun(const StandInProcess& standIn, const fs::path& work, int items) {
  RunTables tables;
  tables.csvFileName = (work / "worker.csv").string();
  WritePackage(tables.csvFileName, items, standIn.url() + "/pictures", "1");
  std::printf("move of %d items x 3 pictures (package %.1f MB) against the stand-in on loopback\n", items,
              fs::file_size(tables.csvFileName) / 1048576.0);

  QuietLoginView loginView;
  {
    LoginRunner login(tables, loginView, standIn.url());
    login.Execute("bench", "bench", {});
  }
  if (!loginView.done || !LoadPackage(tables) || !CollectSelectedSites(tables, {})) {
    std::fprintf(stderr, "bench_move: login or load failed %s\n", loginView.error.c_str());
    return false;
  }
  HttpPhotoService service(standIn.url());
  TimedConsoleView view(tables);
  MoveWorker worker(tables, service, view);
  const Cpu cpuStart = SelfCpu(), serviceStart = standIn.Used();
  const auto start = Clock::now();
  const RunResult result = worker.Run();
  const double run = Seconds(Clock::now() - start);
  const Cpu cpu = SelfCpu() - cpuStart, serviceCpu = standIn.Used() - serviceStart;

  // The steps themselves are built inside the worker; build as many again
  // over the finished items to time that part.
  StatusTally tally = StatusTally::Count(tables.baobeiList);
  const auto buildStart = Clock::now();
  for (long built = 0; built < view.steps;)
    for (size_t i = 0; i < tables.baobeiList.size() && built < view.steps; ++i, ++built)
      ShowBaobeiState(tables, tables.baobeiList[i], true, &tally);
  const double build = Seconds(Clock::now() - buildStart);

  const auto [moved, left] = Outcome(tables.csvFileName);
  const double save = Seconds(result.saveTime), display = Seconds(view.time) + build;
  std::printf(" 1. the moving worker in process (HTTP client, the command line's view timed):\n");
  std::printf("    run %.1f s, %.2f ms per picture; %zu pictures moved, %zu items left with source addresses\n", run,
              run * 1000 / std::max<size_t>(moved, 1), moved, left);
  std::printf(
      "    client's own time: %.1f s CPU = %.0f%% of the run (user %.1f s + sys %.1f s of this process; the sys "
      "part is mostly the kernel's loopback TCP work, which it does for both ends); the stand-in used %.1f s "
      "CPU (user %.1f s + sys %.1f s)\n",
      cpu.Total(), 100 * cpu.Total() / run, cpu.user, cpu.sys, serviceCpu.Total(), serviceCpu.user, serviceCpu.sys);
  std::printf("    SavePackage: %d saves, %.2f s = %.1f%% of the run (goal < 20%%)\n", result.saves, save,
              100 * save / run);
  std::printf(
      "    display step: %.2f s = %.1f%% of the run (goal < 20%%): %.2f s in the view (%ld steps, each settled "
      "item written out as the command line does it, to /dev/null; %ld other calls) + %.2f s building the steps "
      "(timed again over the finished items)\n",
      display, 100 * display / run, Seconds(view.time), view.steps, view.otherCalls, build);
  return moved == 3 * static_cast<size_t>(items) && left == 0 && result.saveFailures == 0;
}

void PrintPeak(const rusage& usage, uintmax_t packageBytes, size_t encodedBytes) {
  const double peak = usage.ru_maxrss / 1024.0, file = packageBytes / 1048576.0, encoded = encodedBytes / 1048576.0;
  std::printf("    peak memory %.1f MB; package file %.1f MB; goal <= 4 x file + encoded description = %.1f MB: %s\n",
              peak, file, 4 * file + encoded, peak <= 4 * file + encoded ? "met" : "NOT met");
}

bool CliRun(const StandInProcess& standIn, const std::string& cli, const fs::path& work, int items) {
  // A copy beside the package, so the backup it makes lands in the temporary folder.
  const fs::path program = work / "kestrum-cli";
  fs::copy_file(cli, program);
  const fs::path package = work / "cli.csv";
  WritePackage(package, items, standIn.url() + "/pictures", "2");
  const Cpu serviceStart = standIn.Used();
  const auto start = Clock::now();
  const pid_t pid = Spawn({program.string(), "move", "--service", standIn.url(), "--user", "bench", "--password",
                           "bench", package.string()},
                          -1);
  int status = -1;
  rusage usage{};
  if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) return false;
  const double wall = Seconds(Clock::now() - start);
  const Cpu cpu = CpuOf(usage), serviceCpu = standIn.Used() - serviceStart;
  const auto [moved, left] = Outcome(package);
  std::printf(" 2. kestrum-cli move, %d items x 3 pictures, output to /dev/null:\n", items);
  std::printf("    total %.1f s (login, load with backup copy, run, exit), %zu pictures moved, exit status %d\n", wall,
              moved, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf(
      "    its CPU time: %.1f s = %.0f%% of its wall time (user %.1f s + sys %.1f s); the stand-in used %.1f s "
      "CPU meanwhile\n",
      cpu.Total(), 100 * cpu.Total() / wall, cpu.user, cpu.sys, serviceCpu.Total());
  PrintPeak(usage, fs::file_size(package), 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && moved == 3 * static_cast<size_t>(items) && left == 0;
}

// kestrum-cli move of a package with one 10 MB description: its peak memory
// against the package file and the encoded size of that description.
bool LargeDescriptionRun(const StandInProcess& standIn, const fs::path& work) {
  const fs::path package = work / "large.csv";
  WriteLargeDescriptionPackage(package, 10, standIn.url() + "/pictures");
  RunTables tables;
  tables.csvFileName = package;
  LoadPackage(tables);
  std::string encoded;
  AppendEncodedText(encoded, "content", tables.baobeiList.at(0).description);
  const pid_t pid = Spawn({(work / "kestrum-cli").string(), "move", "--service", standIn.url(), "--user", "bench",
                           "--password", "bench", package.string()},
                          -1);
  int status = -1;
  rusage usage{};
  if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) return false;
  std::printf(" 3. kestrum-cli move of one item with a %.1f MB description (%.1f MB encoded for the service):\n",
              tables.baobeiList[0].description.size() / 1048576.0, encoded.size() / 1048576.0);
  PrintPeak(usage, fs::file_size(package), encoded.size());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Bench(const std::string& service, const std::string& cli, const fs::path& sources, int items, int cliItems,
          const fs::path& work) {
  fs::create_directories(work / "pictures");
  for (int p = 0; p < 3; ++p)
    fs::copy_file(sources / kSources[p], work / "pictures" / ("p" + std::to_string(p + 1) + ".jpg"));
  std::ofstream(work / "config.json") << R"({"accounts": [{"user": "bench", "password": "bench"}],
      "staticFolders": [{"urlPath": "/pictures", "folder": "pictures"}]})";
  StandInProcess standIn(service, work);
  if (standIn.url().empty()) {
    std::fprintf(stderr, "bench_move: the stand-in did not start\n");
    return 1;
  }
  const bool worker = InProcessRun(standIn, work, items);
  std::fflush(stdout);
  const bool command = CliRun(standIn, cli, work, cliItems);
  std::fflush(stdout);
  const bool large = LargeDescriptionRun(standIn, work);
  if (!worker || !command || !large) std::fprintf(stderr, "bench_move: not every picture moved\n");
  return worker && command && large ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_move SERVICE_PROGRAM CLI_PROGRAM PICTURE_FOLDER [ITEMS [CLI_ITEMS]]\n");
    return 2;
  }
  const int items = argc > 4 ? std::atoi(argv[4]) : 20000;
  const int cliItems = argc > 5 ? std::atoi(argv[5]) : 5000;
  char pattern[] = "/tmp/kestrum-bench-move-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  int rc = 1;
  try {
    rc = Bench(argv[1], argv[2], argv[3], items, cliItems, pattern);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_move: %s\n", e.what());
  }
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return rc;
}
