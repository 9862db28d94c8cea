// kestrum-cli move: the wizard's main job without a window. Logs in, loads
// the package, moves every picture, optionally repairs, and leaves the
// rewritten package on disk.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "cli/Commands.h"
#include "cli/ConsoleMovingView.h"
#include "cli/InterruptWatch.h"
#include "cli/Password.h"
#include "moving/AlbumSelection.h"
#include "moving/DisplayStep.h"
#include "moving/HttpPhotoService.h"
#include "moving/Login.h"
#include "moving/MoveJournal.h"
#include "moving/MoveWorker.h"
#include "moving/MovingTexts.h"
#include "moving/Repair.h"
#include "output/MoveReport.h"
#include "package/PackageLoader.h"
#include "package/PackageLock.h"
#include "platform/Configuration.h"
#include "platform/Console.h"
#include "platform/SystemFile.h"
#include "platform/TextCodec.h"

namespace kestrum::cli {
namespace {

// These statuses apply to move only; 3 has the same number as check-update's kExitOtherOutcome but
// a different meaning.
constexpr int kExitLoginFailed = 3;
constexpr int kExitStopCode = 4;
constexpr int kExitNotWritable = 5;

const char* const kUsage =
    "usage: kestrum-cli move [--service URL] --user USER [--password PASSWORD]\n"
    "                        [--sites all|ID;ID...] [--repair none|retry|delete] [--max-time SECONDS]\n"
    "                        [--jobs N] [--no-reuse] [--report FILE.csv] PACKAGE.csv\n"
    "--password: visible to every user of this machine (ps) while the move runs; for scripts,\n"
    "            set KESTRUM_PASSWORD instead. Without either, the password is asked for on the\n"
    "            terminal, without echo.\n"
    "--repair: what to do with failed pictures when the run ends, also after a stop code.\n"
    "--max-time: the longest one request to the service may take (default 300).\n"
    "--jobs: items moved at once, 1 to 16 (default 1).\n"
    "--no-reuse: send every picture of every item, one copy per item. By default a picture that\n"
    "            several items name is sent once, and a cut move is taken up without sending again\n"
    "            what it had moved.\n"
    "--report: writes one line per picture (old and new address, outcome) to FILE.csv.\n"
    "The service address also comes from KESTRUM_SERVICE_URL or the configuration file.\n";

// Texts from the service and the tables are GBK; the console gets UTF-8.
std::string Out(std::string_view gbk) {
  return text::Utf8FromGbk(gbk);
}

struct MoveArgs {
  std::string service, user, sites = "all", repair = "none", package, report;
  // Optional, so an explicit empty --password is told apart from no --password and is used as
  // given.
  std::optional<std::string> password;
  HttpOptions http;
  int jobs = 1;
  bool reuse = true;
};

// --password, else KESTRUM_PASSWORD, else the terminal.
std::optional<std::string> PasswordOf(const MoveArgs& a) {
  if (a.password) return a.password;
  if (const char* env = std::getenv("KESTRUM_PASSWORD")) return std::string(env);
  // Without a terminal there is nowhere to ask, so a script with neither the flag nor the
  // environment variable gets nullopt and then the usage status.
  if (::isatty(STDIN_FILENO)) return AskPassword(a.user);
  return std::nullopt;
}

bool ParseSeconds(const std::string& text, std::chrono::milliseconds& out) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // Accepts a positive decimal number of seconds up to one day; for example, "2.5" becomes 2500
  // ms. Trailing text, "0", negatives and NaN (which fails !(seconds > 0)) are all refused.
  if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 86400) return false;
  out = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  return true;
}

bool Parse(const Args& args, MoveArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& to) {
      // A value flag given as the last argument fails the parse.
      if (i + 1 >= args.size()) return false;
      to = args[++i];
      return true;
    };
    bool ok = true;
    if (a == "--service")
      ok = value(out.service);
    else if (a == "--user")
      ok = value(out.user);
    else if (a == "--password")
      ok = value(out.password.emplace());
    else if (a == "--sites")
      ok = value(out.sites);
    else if (a == "--repair")
      ok = value(out.repair);
    else if (a == "--max-time") {
      std::string seconds;
      ok = value(seconds) && ParseSeconds(seconds, out.http.maxTime);
    } else if (a == "--jobs") {
      std::string jobs;
      // ParseJobs decides what counts as valid. On failure jobs falls back to 1, but ok being
      // false ends the parse anyway.
      const auto parsed = value(jobs) ? ParseJobs(jobs) : std::nullopt;
      ok = parsed.has_value();
      out.jobs = parsed.value_or(1);
    } else if (a == "--no-reuse") {
      out.reuse = false;
    } else if (a == "--report") {
      ok = value(out.report) && !out.report.empty();
    } else if (out.package.empty() && !a.starts_with("--"))
      out.package = a;
    else
      ok = false;
    if (!ok) return false;
  }
  // --repair must be one of three words. --sites is checked only later, against the account's
  // albums.
  return !out.package.empty() && (out.repair == "none" || out.repair == "retry" || out.repair == "delete");
}

class ConsoleLoginView : public LoginView {
 public:
  void ShowLoginError(const std::string& message) override { error = message, failed = true; }
  void LoginDone() override { done = true; }
  bool done = false, failed = false;
  std::string error;
};

// When the program's own path is unknown, the working folder stands in, so backups and journals go
// under it.
std::filesystem::path ProgramFolder() {
  const auto exe = platform::ProgramFile();
  return exe.empty() ? std::filesystem::current_path() : exe.parent_path();
}

bool ChooseAlbums(RunTables& tables, const std::string& sites) {
  AlbumChoice choice;
  if (sites != "all") {
    choice.allPictures = false;
    std::set<std::string> wanted;
    std::stringstream in(sites);
    for (std::string id; std::getline(in, id, ';');)
      if (!id.empty()) wanted.insert(id);
    // erase returns the number of elements removed, so each album is ticked exactly when its id
    // was asked for. The ids still left in wanted afterwards are ones the account lacks; a
    // repeated id collapses in the set.
    for (const auto& site : tables.websiteList) choice.ticked.push_back(wanted.erase(site.siteId) > 0);
    for (const auto& unknown : wanted)
      platform::Print(stderr, "kestrum-cli: the account has no album '%s'\n", unknown.c_str());
  }
  // Unknown ids only draw a warning. This fails only when CollectSelectedSites finds nothing
  // chosen, and then the account's albums are listed so the user can pick ids.
  if (CollectSelectedSites(tables, choice)) return true;
  platform::Print(stderr, "%s\n", Out(texts::kNoAlbumChosen).c_str());
  platform::Print(stderr, "albums of the account:");
  for (const auto& site : tables.websiteList)
    platform::Print(stderr, " %s (%s)", site.siteId.c_str(), Out(site.siteName).c_str());
  platform::Print(stderr, "\n");
  return false;
}

}  // namespace

int Move(const Args& args) {
  MoveArgs a;
  if (!Parse(args, a)) {
    platform::Put(stderr, kUsage);
    return kExitUsage;
  }
  // Without --service, the address comes from LoadConfiguration.
  if (a.service.empty()) a.service = platform::LoadConfiguration().serviceUrl;
  const std::optional<std::string> password = PasswordOf(a);
  if (!password) {
    platform::Print(stderr, "kestrum-cli: no password: give --password, set KESTRUM_PASSWORD or run on a terminal\n");
    return kExitUsage;
  }
  std::error_code ec;
  // A missing package is reported before the lock is taken and before any login traffic.
  if (!std::filesystem::is_regular_file(platform::PathFromUtf8(a.package), ec)) {
    platform::Print(stderr, "kestrum-cli: cannot open '%s': No such file\n", a.package.c_str());
    return kExitFailure;
  }

  // One move or repair per package at a time, in this program or another.
  const std::optional<PackageLock> lock = PackageLock::Try(a.package);
  if (!lock) {
    platform::Print(stderr, "kestrum-cli: another move or repair is working on '%s'; the package was left alone\n",
                    a.package.c_str());
    return kExitNotWritable;
  }

  RunTables tables;
  {
    ConsoleLoginView loginView;
    LoginRunner login(tables, loginView, a.service, a.http);
    login.Execute(text::GbkFromUtf8(a.user), text::GbkFromUtf8(*password), {});
    // done, not failed, decides: a login that neither reported done nor showed an error also exits
    // as a login failure.
    if (!loginView.done) {
      platform::Print(stderr, "%s\n", Out(loginView.error).c_str());
      return kExitLoginFailed;
    }
  }
  platform::Print(stdout, "logged in to %s, %zu albums\n", a.service.c_str(), tables.websiteList.size());

  tables.csvFileName = a.package;
  // Without a backup copy the package is not touched: the move rewrites it.
  const std::filesystem::path backupFolder = BackupFolder(ProgramFolder());
  const BackupResult backup =
      BackupPackage(platform::PathFromUtf8(a.package), backupFolder, std::chrono::system_clock::now());
  if (!backup.ok) {
    platform::Print(stderr, "kestrum-cli: no backup copy could be made (%s); the package was left alone\n",
                    backup.error.c_str());
    return kExitNotWritable;
  }
  platform::Print(stdout, "backup copy: %s\n", backup.copy.string().c_str());
  const bool tty = ::isatty(STDERR_FILENO);
  int shown = -1;
  const bool loaded = LoadPackage(tables, [&](int percent) {
    // Only changed percentages print, and only on a terminal; the \r rewrites the same line each
    // time.
    if (tty && percent != shown) platform::Print(stderr, "\r%s%d%%", "正在加载数据包...", shown = percent);
  });
  if (tty) platform::Print(stderr, "\n");
  if (!loaded) {
    platform::Print(stderr, "csv文件格式不合法!\n");
    return kExitFailure;
  }
  platform::Print(stdout, "%d items in %s\n", tables.baobeiCount, a.package.c_str());
  if (!ChooseAlbums(tables, a.sites)) return kExitUsage;

  HttpPhotoService service(a.service, a.http);
  ConsoleMovingView view(tables, stdout, ::isatty(STDOUT_FILENO));
  // worker is replaced for a repair run, so the interrupt handler reads it only under workerMutex.
  std::unique_ptr<MoveWorker> worker;
  std::mutex workerMutex;
  // The package file stays whole on a stop: every save replaces it atomically.
  InterruptWatch watch([&] {
    // service.Stop is called outside the lock, so a transfer in flight is cut even while a worker
    // is being created.
    service.Stop();
    std::lock_guard lock(workerMutex);
    if (worker) worker->Stop();
  });
  // Shared by the move and its repair, and read by the report.
  const auto ledger = a.reuse ? std::make_shared<PictureLedger>() : nullptr;
  auto run = [&] {
    {
      std::lock_guard lock(workerMutex);
      MoveOptions options;
      options.jobs = a.jobs;
      options.reuse = a.reuse;
      options.ledger = ledger;
      options.journal = JournalPlace{backupFolder, a.service, a.user};
      worker = std::make_unique<MoveWorker>(tables, service, view, options);
      // An interrupt that arrived before this worker existed found nothing to stop; checking under
      // the lock stops the new worker as well.
      if (watch.Interrupted()) worker->Stop();
    }
    // Run is called outside the lock, so the interrupt handler can take the lock and stop the
    // worker while it runs.
    return worker->Run();
  };

  platform::Print(stdout, "%s\n", Out(texts::kMovingStartedLine).c_str());
  RunResult result = run();
  // As in the wizard, the repair is offered whenever items failed, also after
  // a stop code; the stop code still decides the exit status.
  std::optional<RunResult> stopped;
  // The first run's stop code is kept, because a repair run that then finishes would otherwise
  // hide it.
  if (result.end == RunEnd::StopCode) stopped = result;
  const bool ended = result.end == RunEnd::Finished || result.end == RunEnd::StopCode;
  if (ended && CountFailedBaobei(tables) > 0 && a.repair != "none") {
    const RepairChoice choice = a.repair == "retry" ? RepairChoice::Retry : RepairChoice::Delete;
    platform::Print(stdout, "%s\n", a.repair == "retry" ? "修复错误图片" : "删除错误图片");
    // The move runs again only when ApplyRepairChoice returns true; otherwise the first run's
    // result stands.
    if (ApplyRepairChoice(tables, view, choice)) result = run();
  }
  // A repair run that ends in any way other than Finished keeps its own result.
  if (result.end == RunEnd::Finished && stopped) result = *stopped;
  // Written whatever the run's end, so an interrupted move still tells what moved.
  bool reportWritten = true;
  if (!a.report.empty()) {
    try {
      WriteMoveReport(tables, platform::PathFromUtf8(a.report), ledger.get());
    } catch (const std::exception& e) {
      platform::Print(stderr, "kestrum-cli: the report could not be written: %s\n", e.what());
      reportWritten = false;
    }
  }
  // An interrupt wins over every other ending, even a finished run, and the report has already
  // been written by this point.
  if (watch.Interrupted() || result.end == RunEnd::Stopped) {
    platform::Print(stderr, "kestrum-cli: interrupted; the package keeps what was saved\n");
    return kExitInterrupted;
  }
  if (result.end == RunEnd::NotWritable) return kExitNotWritable;
  if (result.end == RunEnd::StopCode) {
    platform::Print(stderr, "%s (%s)\n", Out(result.stopMessage).c_str(), result.stopCode.c_str());
    return kExitStopCode;
  }
  // A save failure or an unwritten report turns an otherwise complete run into status 1; the
  // report's error has already been printed.
  if (result.saveFailures > 0 || !reportWritten) return kExitFailure;
  platform::Print(stdout, "done: %zu items with failed pictures; package written to %s\n", CountFailedBaobei(tables),
                  a.package.c_str());
  return kExitOk;
}

}  // namespace kestrum::cli
