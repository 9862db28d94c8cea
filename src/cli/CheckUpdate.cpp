// kestrum-cli check-update: the wizard's update check, for scripts and
// administrators. It only reports: nothing is asked and nothing upgraded.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/InterruptWatch.h"
#include "platform/Console.h"
#include "platform/LoopDispatcher.h"
#include "platform/SystemFile.h"
#include "upgrader/AutoUpgrader.h"

namespace kestrum::cli {
namespace {

// Prints the usage to stderr and returns the usage status. It is used for any argument the loop
// cannot take and for required values that are missing.
int Usage() {
  platform::Print(stderr,
               "usage: kestrum-cli check-update --info-url URL --version V [--by number|date] "
               "[--date MM/DD/YYYY] [--public-key FILE] [--json]\n");
  return kExitUsage;
}

}  // namespace

int CheckUpdate(const Args& args) {
  std::string url, version, date, keyFile, by = "number";
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Each flag that takes a value maps to the string it fills; nullptr means the argument is
    // either --json or unknown.
    std::string* value = a == "--info-url"     ? &url
                         : a == "--version"    ? &version
                         : a == "--by"         ? &by
                         : a == "--date"       ? &date
                         : a == "--public-key" ? &keyFile
                                               : nullptr;
    // A value flag given as the last argument has no value, so it falls through to the else chain;
    // since it is not --json, it ends in Usage.
    if (value && i + 1 < args.size())
      *value = args[++i];
    else if (a == "--json")
      json = true;
    else
      return Usage();
  }
  // --info-url is always required, --by accepts only the two words, and --version is required only
  // when comparing by number.
  if (url.empty() || (by != "number" && by != "date") || (by == "number" && version.empty())) return Usage();

  std::string publicKey;
  if (!keyFile.empty()) {
    std::ifstream in(platform::PathFromUtf8(keyFile), std::ios::binary);
    if (!in) {
      platform::Print(stderr, "kestrum-cli: cannot read the public key '%s'\n", keyFile.c_str());
      return kExitUsage;
    }
    // The key file is read whole as raw bytes. An empty file leaves publicKey empty, so the
    // checker's PublicKey is never set.
    publicKey.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Ctrl-C stops a check that waits on a silent server. The watch comes
  // before the UI thread, so that thread inherits the blocked signals; the
  // checker is touched only on the UI thread, where it lives.
  std::mutex uiMutex;
  // uiForStop is null until the loop exists and again once it has finished, so an interrupt
  // outside that span posts nothing. The mutex keeps the signal thread from reading the pointer
  // while it changes.
  platform::UiDispatcher* uiForStop = nullptr;
  upgrader::TauAutoUpgrader* running = nullptr;
  InterruptWatch watch([&] {
    std::lock_guard lock(uiMutex);
    if (uiForStop)
      uiForStop->Post([&] {
        // running is read only on the UI thread, where it is set just around CheckForUpdate, so
        // StopCheck reaches nothing but a check in progress.
        if (running) running->StopCheck();
      });
  });
  platform::LoopDispatcher ui;
  {
    std::lock_guard lock(uiMutex);
    uiForStop = &ui;
  }
  upgrader::CheckOutcome outcome{};
  std::vector<std::string> files;
  std::string message, failure;
  int method = 0;
  ui.RunAndWait([&] {
    upgrader::TauAutoUpgrader checker(ui);
    checker.InfoFileURL = url;
    checker.VersionNumber = version;
    checker.VersionControl = by == "date" ? upgrader::TauAutoUpgraderVersionControl::byDate
                                          : upgrader::TauAutoUpgraderVersionControl::byNumber;
    if (!date.empty()) checker.VersionDate = date;
    if (!publicKey.empty()) checker.PublicKey = publicKey;
    running = &checker;
    // An interrupt that came before this task ran skips the check entirely; the outcome is then
    // whatever the checker reports without having checked.
    if (!watch.Interrupted()) checker.CheckForUpdate(true);
    running = nullptr;
    outcome = checker.Outcome();
    files = checker.Files();
    message = checker.UpgradeMessage();
    method = static_cast<int>(checker.UpgradeMethod());
    failure = checker.FailureText();
  });
  {
    std::lock_guard lock(uiMutex);
    uiForStop = nullptr;
  }

  const std::string name = upgrader::OutcomeName(outcome);
  if (json) {
    // The info file's bytes are taken as they are; invalid UTF-8 is replaced
    // rather than failing the output.
    nlohmann::json out = {{"outcome", name}, {"files", files}, {"message", message}, {"method", method}};
    platform::Print(stdout, "%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  } else {
    platform::Print(stdout, "%s\n", name.c_str());
    // Any listed file for which ClimbsOut is true is marked "(refused)" here; the JSON output
    // lists the files without that mark.
    for (const auto& f : files) platform::Print(stdout, "  %s%s\n", f.c_str(), upgrader::ClimbsOut(f) ? "  (refused)" : "");
    if (!failure.empty()) platform::Print(stdout, "  %s\n", failure.c_str());
  }
  // An interrupt gives the interrupted status only when the check reached neither definite answer;
  // a definite answer keeps its own status.
  if (watch.Interrupted() && outcome != upgrader::CheckOutcome::Update && outcome != upgrader::CheckOutcome::NoUpdate)
    return kExitInterrupted;
  if (outcome == upgrader::CheckOutcome::Update) return kExitOk;
  // "No newer release" exits with 1, so status 0 alone means an update is available.
  if (outcome == upgrader::CheckOutcome::NoUpdate) return kExitFailure;
  return kExitOtherOutcome;
}

}  // namespace kestrum::cli
