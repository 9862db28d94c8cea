// A small program that upgrades itself as the wizard does, for the
// end-to-end upgrade test. Built twice, with two version numbers. It writes
// what happens to the file named by KESTRUM_PROBE_LOG, checks the info file
// at KESTRUM_PROBE_INFO_URL and answers every question with yes.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/LoopDispatcher.h"
#include "upgrader/AutoUpgrader.h"
#include "upgrader/ReplacementBlob.h"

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
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string path = std::string(runtime ? runtime : "/tmp") + "/kestrum-probe.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Without a lock file (a user who cannot write the folder) the probe runs.
  return fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = upgrader::ExeName();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!FirstInstance()) {
    Log(std::string("second-start ") + KESTRUM_PROBE_VERSION);
    return 0;
  }
  // A run cut short before: finish or discard it, and start again as
  // whatever version the folder now holds.
  switch (upgrader::RecoverInterruptedUpgrade(self)) {
    case upgrader::LeftoverUpgrade::Finished:
      Log("recovered");
      ::execv(self.c_str(), argv);
      Log("exec failed");
      return 3;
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
        ::usleep(static_cast<useconds_t>(std::atoi(linger)) * 1000);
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
  while (!done) ::usleep(2000);
  ui.RunAndWait([&] { u.reset(); });
  return status.load();
}
