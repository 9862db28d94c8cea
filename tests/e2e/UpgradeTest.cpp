// The whole upgrade: a program installed in a temporary folder finds the
// newer release the stand-in publishes, downloads it, hands over to the
// replacement program and starts again as the new version. Also the runs
// that must replace nothing, and runs cut short by SIGKILL.

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CliRunner.h"
#include "HeldLoopbackServer.h"
#include "StandIn.h"
#include "TestSupport.h"
#include "upgrader/ReleaseSignature.h"
#include "upgrader/ReleaseSigning.h"
#include "upgrader4/Replacement.h"

extern char** environ;

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SigningKey::Available()) GTEST_SKIP() << "minisign is not installed";
    fs::create_directories(root / "app");
    fs::create_directories(root / "update");
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(KESTRUM_PROBE_OLD, app);
    WriteFile(root / "app/probe-data.txt", "old data");
    fs::copy_file(KESTRUM_PROBE_NEW, root / "update/kestrum-probe");
    WriteFile(root / "update/probe-data.txt", "new data");
    standIn = std::make_unique<StandIn>(R"({"accounts": [], "updateFolder": ")" + (root / "update").string() + R"("})");
  }

  // The release as the maker publishes it: the program without a local part
  // (it lands in the program's folder), the data file with a relative one.
  void Publish(bool sign = true, const std::string& dataHash = {}, const std::string& programBase = {}) {
    const std::string base = standIn->url() + "/update/";
    const std::string text =
        "#version=3.0.5\r\n#url=" + (programBase.empty() ? base : programBase) + "kestrum-probe\r\n#url2=" + base +
        "probe-data.txt=probe-data.txt\r\n" +
        "#sha2561=" + upgrader::Sha256HexOfFile((root / "update/kestrum-probe").string()) + "\r\n#sha2562=" +
        (dataHash.empty() ? upgrader::Sha256HexOfFile((root / "update/probe-data.txt").string()) : dataHash) +
        "\r\n#message={Faster}\r\n";
    const auto file = root / "update/updateinfo.inf";
    WriteFile(file, text);
    fs::remove(root / "update/updateinfo.inf.minisig");
    if (!sign) return;
    const std::string keyDir = KESTRUM_UPDATE_KEY_DIR;
    const std::string cmd = "minisign -S -s " + ShellQuote(keyDir + "/kestrum-update.key") + " -m " +
                            ShellQuote(file.string()) + " -t 'Kestrum probe' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // Starts the installed program with the test's environment; its pid.
  pid_t Start(const std::string& infoUrl, const std::vector<std::string>& args = {}, bool asNobody = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view v = *e;
      if (v.rfind("XDG_RUNTIME_DIR=", 0) != 0 && v.rfind("KESTRUM_PROBE_", 0) != 0) env.emplace_back(v);
    }
    env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
    env.push_back("KESTRUM_PROBE_LOG=" + (root / "log").string());
    env.push_back("KESTRUM_PROBE_INFO_URL=" + infoUrl);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // Root writes everywhere: the folder a user cannot write is tried as
    // nobody.
    std::vector<std::string> argvs;
    if (asNobody) argvs = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argvs.push_back(app.string());
    argvs.insert(argvs.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argvs) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv.front(), nullptr, nullptr, argv.data(), envp.data()), 0)
        << static_cast<int>(fs::status(app).permissions()) << " " << fs::file_size(app);
    return pid;
  }
  static int Wait(pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::string Info() const { return standIn->url() + "/update/updateinfo.inf"; }
  std::string Missing() const { return standIn->url() + "/update/missing.inf"; }
  std::string Log() const { return ReadFile(root / "log"); }
  bool WaitForLog(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20)) const {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Leftovers of a run in the program's folder.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root / "app")) {
      const std::string name = e.path().filename().string();
      if (name != "kestrum-probe" && name != "probe-data.txt") out.push_back(name);
    }
    return out;
  }
  bool IsOld() const {
    return ReadFile(app) == ReadFile(KESTRUM_PROBE_OLD) && ReadFile(root / "app/probe-data.txt") == "old data";
  }
  bool IsNew() const {
    return ReadFile(app) == ReadFile(KESTRUM_PROBE_NEW) && ReadFile(root / "app/probe-data.txt") == "new data";
  }
  // The replacement program's process, when one runs from this test's folder.
  pid_t ReplacementPid() const {
    const std::string program = (root / "run/kestrum-upgrade/upgrader4").string();
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::error_code ec;
      const auto exe = fs::read_symlink(e.path() / "exe", ec);
      if (!ec && exe.string().rfind(program, 0) == 0) return static_cast<pid_t>(std::stoi(e.path().filename()));
    }
    return -1;
  }

  TempDir root;
  fs::path app = root / "app/kestrum-probe";
  std::vector<std::string> extraEnv;
  std::unique_ptr<StandIn> standIn;
};

TEST_F(UpgradeTest, OldVersionUpgradesItselfAndStartsAgainAsTheNewOne) {
  Publish();
  const auto begin = Clock::now();
  EXPECT_EQ(Wait(Start(Info())), 0) << Log();
  ASSERT_TRUE(WaitForLog("after-restart 3.0.5")) << Log();
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  EXPECT_NE(Log().find("started 3.0.5 /afterupgrade"), std::string::npos) << Log();
  EXPECT_TRUE(IsNew());
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
  EXPECT_TRUE(fs::status(app).permissions() == (fs::status(app).permissions() | fs::perms::owner_exec));
  EXPECT_FALSE(fs::exists(root / "run/kestrum-upgrade/UpgraderQueue.txt"));
  // The private folder is the user's alone.
  EXPECT_EQ(fs::status(root / "run/kestrum-upgrade").permissions(), fs::perms::owner_all);
  std::printf("[ upgrade  ] end to end in %.2f s\n", seconds);

  // The new version finds nothing newer.
  fs::remove(root / "log");
  EXPECT_EQ(Wait(Start(Info())), 0);
  EXPECT_NE(Log().find("no-update"), std::string::npos) << Log();
}

TEST_F(UpgradeTest, ReleasesThatMustReplaceNothing) {
  struct Case {
    const char* name;
    bool sign;
    bool tamper;
    const char* says;
  };
  const Case cases[] = {
      {"unsigned info file", false, false, "bad-signature"},
      {"file not the one signed", true, true, "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root / "log");
    Publish(c.sign, c.tamper ? std::string(64, 'a') : std::string());
    EXPECT_EQ(Wait(Start(Info())), 1) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a wrongly started replacement would act by now
    EXPECT_NE(Log().find(c.says), std::string::npos) << Log();
    EXPECT_EQ(Log().find("3.0.5"), std::string::npos) << Log();
    EXPECT_TRUE(IsOld());
    EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
  }
}

TEST_F(UpgradeTest, FolderThatCannotBeWrittenIsToldBeforeAnyDownload) {
  Publish();
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    // nobody may enter the folders and write the log, not the program's folder.
    WriteFile(root / "log", "");
    fs::permissions(root / "log", fs::perms::all, fs::perm_options::replace);
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
  }
  fs::permissions(root / "app",
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  EXPECT_EQ(Wait(Start(Info(), {}, asRoot)), 1) << Log();
  fs::permissions(root / "app", fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_NE(Log().find("failed"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("file-start"), std::string::npos) << Log();
  EXPECT_TRUE(IsOld());
}

// SIGKILL at points of the run; afterwards the program must start, as the
// old or the new version with all its files, and leave nothing behind.
TEST_F(UpgradeTest, KilledAnywhereTheProgramStillStartsWhole) {
  struct Trial {
    const char* name;
    const char* killAfter;   // the program is killed once its log says this
    int replacementDelayMs;  // else: the replacement program after this delay (-1: not)
  };
  const Trial trials[] = {
      {"program, file download begun", "file-start", -1}, {"program, first file in", "file-done", -1},
      {"replacement program at once", nullptr, 0},        {"replacement program after 2 ms", nullptr, 2},
      {"replacement program after 10 ms", nullptr, 10},
  };
  for (const auto& t : trials) {
    SCOPED_TRACE(t.name);
    // Each trial starts from the old installation.
    fs::remove(app);
    fs::copy_file(KESTRUM_PROBE_OLD, app);
    WriteFile(root / "app/probe-data.txt", "old data");
    fs::remove(root / "log");
    Publish();
    const pid_t pid = Start(Info());
    if (t.killAfter) {
      WaitForLog(t.killAfter);
      ::kill(pid, SIGKILL);
      Wait(pid);
    } else {
      EXPECT_EQ(Wait(pid), 0) << Log();
      pid_t replacement = -1;
      for (int i = 0; i < 2000 && replacement < 0 && Log().find("after-restart") == std::string::npos; ++i) {
        replacement = ReplacementPid();
        if (replacement < 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (replacement > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(t.replacementDelayMs));
        ::kill(replacement, SIGKILL);
      }
      // A restart the replacement program made before it was killed ends first.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // A replacement program the kill missed, and the program it restarts,
    // finish before the next start.
    for (int i = 0; i < 500 && ReplacementPid() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The next start, with nothing newer published.
    fs::remove(root / "log");
    const int status = Wait(Start(Missing()));
    EXPECT_EQ(status, 1) << Log();
    EXPECT_TRUE(WaitForLog("no-info-file", std::chrono::seconds(5))) << Log();
    EXPECT_TRUE(IsOld() || IsNew());
    if (IsNew()) {
      EXPECT_NE(Log().find("started 3.0.5"), std::string::npos) << Log();
    } else {
      EXPECT_NE(Log().find("started 3.0.4"), std::string::npos) << Log();
    }
    EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
  }
}

// A seller who starts the program again while it upgrades: the second start
// must end without touching the first one's downloads, whether it comes
// during a download, while the first waits to hand over, or while the
// replacement program works.
TEST_F(UpgradeTest, ASecondStartLeavesTheRunningUpgradeAlone) {
  const std::string program = ReadFile(root / "update/kestrum-probe");
  const size_t half = program.size() / 2;
  HeldLoopbackServer held;
  held.Routes().Get("/kestrum-probe", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(program.size(), "application/octet-stream",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (offset >= half) held.WaitForRelease();
                               const size_t end = offset < half ? std::min(half, offset + length) : offset + length;
                               return sink.write(program.data() + offset, end - offset);
                             });
  });
  held.Start();
  Publish(true, {}, held.BaseUrl() + "/");
  extraEnv = {"KESTRUM_PROBE_LINGER_MS=1500"};
  const pid_t first = Start(Info());
  const fs::path download = root / "app/kestrum-probe.uTMP";
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < end && !(fs::exists(download) && fs::file_size(download) >= half))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(download)) << Log();

  EXPECT_EQ(Wait(Start(Info())), 0);
  EXPECT_NE(Log().find("second-start 3.0.4"), std::string::npos) << Log();
  EXPECT_EQ(fs::file_size(download), half);
  held.Release();

  ASSERT_TRUE(WaitForLog("handing-over")) << Log();
  EXPECT_EQ(Wait(Start(Info())), 0);
  EXPECT_EQ(ReadFile(download), program);
  EXPECT_EQ(Wait(first), 0) << Log();
  ASSERT_TRUE(WaitForLog("after-restart 3.0.5")) << Log();
  EXPECT_TRUE(IsNew());
  EXPECT_EQ(Log().find("recovered"), std::string::npos) << Log();
  for (int i = 0; i < 500 && ReplacementPid() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
}

#ifdef KESTRUM_WIZARD
// The wizard's own start: a second start leaves the first one's download
// alone; the instance that holds the lock discards what nobody finished.
TEST_F(UpgradeTest, TheWizardLooksAtLeftoversOnlyAsTheFirstInstance) {
  fs::create_directories(root / "wizard");
  fs::create_directories(root / "config");
  const fs::path wizard = root / "wizard/kestrum-mover";
  fs::copy_file(KESTRUM_WIZARD, wizard);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v = *e;
    if (v.rfind("XDG_", 0) != 0 && v.rfind("HOME=", 0) != 0 && v.rfind("KESTRUM_", 0) != 0 &&
        v.rfind("QT_QPA_PLATFORM=", 0) != 0)
      env.emplace_back(v);
  }
  // A service nobody answers: the update check ends quietly.
  for (const std::string& v :
       {"XDG_RUNTIME_DIR=" + (root / "run").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
        "HOME=" + root.path().string(), std::string("QT_QPA_PLATFORM=offscreen"),
        std::string("KESTRUM_SERVICE_URL=http://127.0.0.1:1")})
    env.push_back(v);
  auto start = [&] {
    std::vector<char*> argv{const_cast<char*>(wizard.c_str()), nullptr}, envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, wizard.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
  };
  const fs::path socket = root / "run" / ("kestrumvipdownload-" + std::to_string(::getuid()));
  auto waitListening = [&] {
    for (int i = 0; i < 2000 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(socket);
  };
  auto stop = [&](pid_t pid) {
    ::kill(pid, SIGTERM);
    Wait(pid);
    fs::remove(socket);
  };
  const fs::path partial = root / "wizard/kestrum-mover.uTMP";
  const fs::path journal = root / "wizard" / std::string(replacement::kDownloadJournalName);

  const pid_t first = start();
  ASSERT_TRUE(waitListening());
  // What the first one's download looks like half-way.
  WriteFile(partial, "half");
  WriteFile(journal, partial.string() + "\n");
  EXPECT_EQ(Wait(start()), 0);
  EXPECT_EQ(ReadFile(partial), "half");
  EXPECT_TRUE(fs::exists(journal));
  stop(first);

  // Alone, the next start holds the lock: nothing runs, so the part goes.
  const pid_t alone = start();
  ASSERT_TRUE(waitListening());
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(journal));
  stop(alone);
}
#endif

TEST_F(UpgradeTest, AStartWhileTheReplacementProgramWorksWaitsForIt) {
  // What the program leaves when it hands over: checked downloads and their list.
  WriteFile(root / "app/kestrum-probe.uTMP", ReadFile(KESTRUM_PROBE_NEW));
  WriteFile(root / "app/probe-data.txt.uTMP", "new data");
  std::string error;
  ASSERT_TRUE(replacement::WritePendingMarker(
      {app.string(),
       false,
       {{app.string(), fs::file_size(KESTRUM_PROBE_NEW), upgrader::Sha256HexOfFile(KESTRUM_PROBE_NEW)},
        {(root / "app/probe-data.txt").string(), 8,
         upgrader::Sha256HexOfFile((root / "app/probe-data.txt.uTMP").string())}}},
      &error))
      << error;
  // The replacement program's lock, held here.
  ScopedEnv runtime("XDG_RUNTIME_DIR", (root / "run").string());
  const int lock = replacement::LockUpgrade((root / "app").string(), false, nullptr);
  ASSERT_GE(lock, 0);
  EXPECT_EQ(Wait(Start(Missing())), 0);
  EXPECT_NE(Log().find("busy"), std::string::npos) << Log();
  EXPECT_TRUE(IsOld());
  EXPECT_TRUE(fs::exists(root / "app/kestrum-probe.uTMP"));
  EXPECT_TRUE(fs::exists(root / "app" / std::string(replacement::kPendingMarkerName)));

  // Once it is gone, the next start finishes the upgrade from the list.
  replacement::UnlockUpgrade(lock);
  fs::remove(root / "log");
  EXPECT_EQ(Wait(Start(Missing())), 1);
  EXPECT_NE(Log().find("recovered"), std::string::npos) << Log();
  EXPECT_NE(Log().find("started 3.0.5"), std::string::npos) << Log();
  EXPECT_TRUE(IsNew());
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
}

}  // namespace
}  // namespace kestrum::test
