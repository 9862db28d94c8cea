// A small program that upgrades itself as the wizard does, for the
// end-to-end upgrade test. Built twice, with two version numbers. It writes
// what happens to the file named by KESTRUM_PROBE_LOG, checks the info file
// at KESTRUM_PROBE_INFO_URL and answers every question with yes.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/LoopDispatcher.h"
#include "platform/SystemFile.h"
#include "upgrader/AutoUpgrader.h"
#include "upgrader/ReplacementBlob.h"
#include "upgrader4/Replacement.h"
#ifdef _WIN32
#include <process.h>

#include "platform/Console.h"
#include "upgrader4/WindowsText.h"
#else
#include <unistd.h>
#endif

namespace {

using namespace kestrum;

void Log(const std::string& line) {
  const char* file = std::getenv("KESTRUM_PROBE_LOG");
  if (!file) return;
  std::ofstream out(file, std::ios::app);
  out << line << '\n';
}

class YesBox : public upgrader::UpgraderMessageBox {
 public:
  int Show(const std::string&, const std::string& text, unsigned flags) override {
    Log("box " + text.substr(0, text.find('\n')));
    return (flags & upgrader::mbYesNo) == upgrader::mbYesNo ? upgrader::idYes : upgrader::idOK;
  }
};

// The wizard's single-instance lock, in the same order: first the lock,
// then what an earlier upgrade left. Closed on exec.
bool FirstInstance() {
  const int fd = platform::OpenFile(platform::RuntimeFolder() / "kestrum-probe.lock",
                                    platform::kOpenReadWrite | platform::kOpenCreate, 0600);
  // Without a lock file (a user who cannot write the folder) the probe runs.
  return fd < 0 || platform::TryLockFile(fd) == 0;
}

// Runs the program file again in place of this process: the same process
// on Linux; on Windows a new one, and this one ends.
[[noreturn]] void RunAgain(const std::string& self, char** argv) {
#ifdef _WIN32
  // _wexecv starts the new process and ends this one. It joins the
  // arguments with spaces as they are, so each goes quoted, as the system
  // has it in UTF-16 (argv is in the ANSI code page).
  std::vector<std::wstring> quoted;
  for (const auto& a : platform::ProgramArguments(0, argv))
    quoted.push_back(replacement::sys::Quoted(platform::PathFromUtf8(a).wstring()));
  std::vector<const wchar_t*> args;
  for (const auto& a : quoted) args.push_back(a.c_str());
  args.push_back(nullptr);
  ::_wexecv(platform::PathFromUtf8(self).c_str(), args.data());
#else
  ::execv(self.c_str(), argv);
#endif
  Log("exec failed");
  std::exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = upgrader::ExeName();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!FirstInstance()) {
    Log(std::string("second-start ") + KESTRUM_PROBE_VERSION);
    return 0;
  }
  // The program file an upgrade set aside while it ran.
  const auto setAside = [&self] {
    std::error_code ec;
    return std::filesystem::exists(platform::PathFromUtf8(self + std::string(replacement::kOldSuffix)), ec);
  };
  if (setAside()) Log("set-aside found");
  // A run cut short before: finish or discard it, and start again as
  // whatever version the folder now holds.
  switch (upgrader::RecoverInterruptedUpgrade(self)) {
    case upgrader::LeftoverUpgrade::Finished:
      Log(setAside() ? "recovered, set aside" : "recovered");
      RunAgain(self, argv);
    case upgrader::LeftoverUpgrade::Busy:
      Log("busy");
      return 0;
    default:
      break;
  }
  Log(std::string("started ") + KESTRUM_PROBE_VERSION + (args.empty() ? "" : " " + args.front()));

  platform::LoopDispatcher ui;
  std::atomic<bool> done{false};
  std::atomic<int> status{0};
  auto finish = [&](const std::string& line, int code) {
    Log(line);
    status = code;
    done = true;
  };
  std::unique_ptr<upgrader::TauAutoUpgrader> u;
  YesBox box;
  ui.RunAndWait([&] {
    u = std::make_unique<upgrader::TauAutoUpgrader>(ui);
    u->VersionControl = upgrader::TauAutoUpgraderVersionControl::byNumber;
    u->VersionNumber = KESTRUM_PROBE_VERSION;
    const char* info = std::getenv("KESTRUM_PROBE_INFO_URL");
    u->InfoFileURL = info ? info : "";
    u->MessageBox = &box;
    u->ReplacementProgram = upgrader::EmbeddedReplacementProgram();
    u->OnAfterRestart = [&](upgrader::TauAutoUpgrader&) { Log(std::string("after-restart ") + KESTRUM_PROBE_VERSION); };
    u->OnNoUpdateAvailable = [&](upgrader::TauAutoUpgrader&) { finish("no-update", 0); };
    u->OnNoInfoFile = [&](upgrader::TauAutoUpgrader&) { finish("no-info-file", 1); };
    u->OnBadSignature = [&](upgrader::TauAutoUpgrader&, const std::string& why) { finish("bad-signature " + why, 1); };
    u->OnHostUnreachable = [&](upgrader::TauAutoUpgrader&, const std::string&, const std::string&) {
      finish("host-unreachable", 1);
    };
    u->OnConnLost = [&](upgrader::TauAutoUpgrader&) { finish("connection-lost", 1); };
    u->OnUpgradeFailed = [&](upgrader::TauAutoUpgrader&, const std::string& why) {
      finish("failed " + why.substr(0, why.find('\n')), 1);
    };
    u->OnAborted = [&](upgrader::TauAutoUpgrader&) { Log("aborted"); };
    u->OnFileStart = [&](upgrader::TauAutoUpgrader&, const std::string& url, uint64_t size, upgrader::TDateTime,
                         bool&) { Log("file-start " + url + " " + std::to_string(size)); };
    u->OnFileDone = [&](upgrader::TauAutoUpgrader&, const std::string& name) { Log("file-done " + name); };
    u->OnDoOwnCloseAppMethod = [&](upgrader::TauAutoUpgrader&) {
      // A program slow to close: the replacement program waits for it.
      if (const char* linger = std::getenv("KESTRUM_PROBE_LINGER_MS")) {
        Log("handing-over");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger)));
      }
      finish("handed-over", 0);
    };
    u->AfterLoad(args);
    // After a restart the check is not repeated.
    if (!args.empty() && args.front() == u->RestartParams())
      done = true;
    else
      u->CheckForUpdate(false);
  });
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ui.RunAndWait([&] { u.reset(); });
  return status.load();
}
