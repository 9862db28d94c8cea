// Two figures of the update:
//  - the whole upgrade on loopback: a program in a temporary folder finds a
//    signed newer release on the stand-in service, downloads it, hands over
//    to the replacement program and runs again as the new version; beside it
//    the baseline of the same files fetched with curl and copied into place;
//  - how long the UI thread is kept from other work while a check of a large
//    info file (10,000 entries) runs, beside the same measure with no check.
// Usage: bench_upgrader_upgrade OLD_PROGRAM NEW_PROGRAM KEY_DIR [RUNS]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/LoopDispatcher.h"
#include "service/PhotoService.h"
#include "upgrader/AutoUpgrader.h"
#include "upgrader/ReleaseSignature.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

int Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// One upgrade from the old program to the new; its wall time.
double Upgrade(const fs::path& dir, const std::string& oldProgram, const std::string& info) {
  fs::remove_all(dir / "app");
  fs::create_directories(dir / "app");
  fs::copy_file(oldProgram, dir / "app/kestrum-probe");
  fs::remove(dir / "log");
  const auto begin = Clock::now();
  Run({(dir / "app/kestrum-probe").string()},
      {"XDG_RUNTIME_DIR=" + (dir / "run").string(), "KESTRUM_PROBE_LOG=" + (dir / "log").string(),
       "KESTRUM_PROBE_INFO_URL=" + info});
  while (Read(dir / "log").find("after-restart") == std::string::npos) {
    if (Seconds(Clock::now() - begin) > 60) {
      std::fprintf(stderr, "the upgrade did not finish:\n%s\n", Read(dir / "log").c_str());
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Seconds(Clock::now() - begin);
}

// What the upgrade does at the least: fetch the file and put it in place.
double Baseline(const fs::path& dir, const std::string& url) {
  const auto begin = Clock::now();
  const std::string cmd = "curl -s -o " + Quote((dir / "fetched").string()) + " " + Quote(url) + " && mv " +
                          Quote((dir / "fetched").string()) + " " + Quote((dir / "placed").string());
  if (std::system(cmd.c_str()) != 0) std::exit(1);
  return Seconds(Clock::now() - begin);
}

// The longest a call posted to the UI thread waited, while `during` runs.
double LongestUiWaitMs(kestrum::platform::LoopDispatcher& ui, const std::function<void(std::atomic<bool>&)>& during) {
  std::atomic<bool> done{false};
  std::atomic<double> longest{0};
  std::thread probe([&] {
    while (!done) {
      const auto posted = Clock::now();
      ui.RunAndWait([] {});
      const double ms = Seconds(Clock::now() - posted) * 1000;
      if (ms > longest) longest = ms;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  during(done);
  done = true;
  probe.join();
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_upgrader_upgrade OLD_PROGRAM NEW_PROGRAM KEY_DIR [RUNS]\n");
    return 2;
  }
  const std::string oldProgram = argv[1], newProgram = argv[2], keyDir = argv[3];
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  const fs::path dir = fs::temp_directory_path() / ("kestrum-bench-upgrade-" + std::to_string(::getpid()));
  fs::create_directories(dir / "update");
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  fs::copy_file(newProgram, dir / "update/kestrum-probe");

  using namespace kestrum;
  service::PhotoService service(
      service::ParseServiceConfig(R"({"accounts": [], "updateFolder": ")" + (dir / "update").string() + R"("})", dir),
      dir / "data");
  const std::string base = "http://127.0.0.1:" + std::to_string(service.Start("127.0.0.1", 0));
  const std::string file = base + "/update/kestrum-probe";
  auto publish = [&](const std::string& text) {
    Write(dir / "update/updateinfo.inf", text);
    const std::string cmd = "minisign -S -s " + Quote(keyDir + "/kestrum-update.key") + " -m " +
                            Quote((dir / "update/updateinfo.inf").string()) + " -t bench </dev/null >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "minisign could not sign\n");
      std::exit(1);
    }
  };
  publish("#version=3.0.5\r\n#url=" + file + "\r\n#sha2561=" +
          upgrader::Sha256HexOfFile((dir / "update/kestrum-probe").string()) + "\r\n");

  double upgrade = 1e9, baseline = 1e9;
  for (int i = 0; i < runs; ++i) {
    upgrade = std::min(upgrade, Upgrade(dir, oldProgram, base + "/update/updateinfo.inf"));
    baseline = std::min(baseline, Baseline(dir, file));
  }
  std::printf("upgrade end to end (%.1f MB program): %.3f s, fetch-and-place baseline %.3f s, ratio %.2f (goal: < 10 s)\n",
              static_cast<double>(fs::file_size(newProgram)) / 1e6, upgrade, baseline, upgrade / baseline);

  // A large info file: 10,000 entries, checked and verified on the UI thread.
  std::string many = "#version=3.0.5\r\n";
  for (int i = 1; i <= 10000; ++i) many += "#url" + std::to_string(i) + "=" + file + "\r\n";
  publish(many);
  platform::LoopDispatcher ui;
  const double idle = LongestUiWaitMs(ui, [](std::atomic<bool>&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  const double checking = LongestUiWaitMs(ui, [&](std::atomic<bool>&) {
    for (int i = 0; i < runs; ++i) {
      std::atomic<bool> finished{false};
      std::unique_ptr<upgrader::TauAutoUpgrader> u;
      ui.RunAndWait([&] {
        u = std::make_unique<upgrader::TauAutoUpgrader>(ui);
        u->VersionNumber = "3.0.4";
        u->VersionControl = upgrader::TauAutoUpgraderVersionControl::byNumber;
        u->InfoFileURL = base + "/update/updateinfo.inf";
        u->OnBeginUpgrade = [&](upgrader::TauAutoUpgrader&, const std::string&, upgrader::TauUpgradeMethod,
                                const std::vector<std::string>&, bool& can) {
          can = false;
          finished = true;
        };
        u->OnNoUpdateAvailable = [&](upgrader::TauAutoUpgrader&) { finished = true; };
        u->OnBadSignature = [&](upgrader::TauAutoUpgrader&, const std::string&) { finished = true; };
        u->CheckForUpdate(false);
      });
      while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ui.RunAndWait([&] { u.reset(); });
    }
  });
  std::printf("longest UI-thread wait during a 10,000-entry check: %.1f ms, idle %.1f ms, ratio %.1f (goal: <= 100 ms)\n",
              checking, idle, idle > 0 ? checking / idle : 0.0);
  fs::remove_all(dir);
  return 0;
}
