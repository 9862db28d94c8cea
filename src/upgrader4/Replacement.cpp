#include "upgrader4/Replacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "upgrader4/ReplacementSystem.h"
#include "upgrader4/Sha256.h"

namespace kestrum::replacement {
namespace {

// Version 2 lists each file with its size and SHA-256.
constexpr std::string_view kMarkerHeader = "kestrum-upgrade-pending 2";

bool IsSha256Hex(std::string_view s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// The download that is the program (or, with an external setup, the setup
// program): the first name, in sorted order, ending in "exe" or, with method
// 0, named like the application.
bool IsProgramName(const std::string& name, const std::string& appName, char methodDigit) {
  return EndsWith(name, "exe") || (methodDigit == '0' && name == appName);
}

long PidToWaitFor() {
  const char* text = std::getenv(kWaitPidVariable);
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value <= 0 || value > INT32_MAX) return 0;
  return value;
}

void Unlink(const std::string& path) {
  if (!sys::RemoveFile(path))
    std::fprintf(stderr, "upgrader4: cannot delete %s: %s\n", path.c_str(), sys::LastErrorText().c_str());
}

std::vector<std::string> DownloadsInFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : sys::FolderEntries(folder)) {
    if (entry.name.size() <= kDownloadSuffix.size() || !EndsWith(entry.name, kDownloadSuffix)) continue;
    if (!entry.directory) names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string QueueFilePath() {
  std::string ignored;
  const std::string folder = PrivateTempFolder(&ignored);
  return folder.empty() ? std::string() : folder + std::string(kQueueFileName);
}

}  // namespace

std::string PrivateTempFolder(std::string* error) {
  return sys::PrivateTempFolder(error);
}

std::vector<std::string> ParseQueue(std::string_view text) {
  std::vector<std::string> lines = SplitLines(text);
  std::erase_if(lines, [](const std::string& line) { return line.empty(); });
  return lines;
}

std::string FormatQueue(const std::vector<std::string>& destinations) {
  std::string text;
  for (const auto& destination : destinations) text += destination + "\r\n";
  return text;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  if (args.size() < 2) return c;
  // A path with spaces arrives in pieces; the application's command line is
  // rebuilt by joining them, each followed by one space.
  std::string joined;
  for (size_t i = 1; i < args.size(); ++i) joined += args[i] + ' ';
  // The last "+" after a space: the restart argument holds none, while a
  // folder's name may ("c++", "my +app").
  const auto plus = joined.rfind(" +");
  if (plus == std::string::npos) return c;
  const std::string tail = joined.substr(plus + 2);  // "<restart><digit> "
  if (tail.size() < 2) return c;
  c.methodDigit = tail[tail.size() - 2];
  c.restartArgument = tail.substr(0, tail.size() - 2);
  c.appPath = joined.substr(0, plus);
  c.appFolder = FolderOf(c.appPath);
  c.externalSetup = c.methodDigit == '1';
  c.valid = c.methodDigit >= '0' && c.methodDigit <= '9' && sys::IsAbsolutePath(c.appPath) && c.appPath.back() != '/';
  return c;
}

bool WritePendingMarker(const PendingMarker& marker, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const auto acceptable = [](const std::string& path) {
    return sys::IsAbsolutePath(path) && path.find('\n') == std::string::npos;
  };
  if (!acceptable(marker.appPath) || marker.appPath.back() == '/')
    return fail("the application path must be absolute and on one line: " + marker.appPath);
  std::string text =
      std::string(kMarkerHeader) + "\napp " + marker.appPath + "\nmethod " + (marker.externalSetup ? "1" : "0") + "\n";
  for (const auto& file : marker.files) {
    if (!acceptable(file.destination))
      return fail("a destination must be absolute and on one line: " + file.destination);
    if (!IsSha256Hex(file.sha256)) return fail("the SHA-256 of " + file.destination + " is not 64 hex digits");
    text += "file " + std::to_string(file.size) + " " + file.sha256 + " " + file.destination + "\n";
  }
  const std::string folder = FolderOf(marker.appPath);
  const std::string target = folder + std::string(kPendingMarkerName);
  const std::string temporary = target + ".tmp" + std::to_string(sys::CurrentProcessId());
  // The marker must be on the disk before the replacement program starts replacing.
  if (std::string why = sys::WriteDurably(temporary, target, text); !why.empty()) return fail(why);
  return true;
}

std::optional<PendingMarker> ReadPendingMarker(const std::string& appFolder) {
  const std::string folder = WithSlash(appFolder);
  std::string text;
  if (!sys::ReadWholeFile(folder + std::string(kPendingMarkerName), text)) return std::nullopt;
  // LF lines; only the last may end the file without one.
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (lines.size() < 3 || lines[0] != kMarkerHeader) return std::nullopt;
  const auto field = [](std::string_view line, std::string_view key) -> std::optional<std::string> {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key) return std::nullopt;
    return std::string(line.substr(key.size()));
  };
  PendingMarker marker;
  const auto app = field(lines[1], "app ");
  if (!app || !sys::IsAbsolutePath(*app) || !sys::SamePath(FolderOf(*app), folder) || app->back() == '/')
    return std::nullopt;
  marker.appPath = *app;
  if (lines[2] == "method 1")
    marker.externalSetup = true;
  else if (lines[2] != "method 0")
    return std::nullopt;
  for (size_t i = 3; i < lines.size(); ++i) {
    const auto file = field(lines[i], "file ");
    if (!file) return std::nullopt;
    // "<size> <sha256> <destination>": the destination may hold spaces.
    const size_t space1 = file->find(' ');
    const size_t space2 = space1 == std::string::npos ? space1 : file->find(' ', space1 + 1);
    if (space2 == std::string::npos) return std::nullopt;
    ListedFile listed;
    const std::string sizeText = file->substr(0, space1);
    if (sizeText.empty() || sizeText.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    listed.size = std::strtoull(sizeText.c_str(), nullptr, 10);
    listed.sha256 = file->substr(space1 + 1, space2 - space1 - 1);
    listed.destination = file->substr(space2 + 1);
    if (!IsSha256Hex(listed.sha256) || !sys::IsAbsolutePath(listed.destination)) return std::nullopt;
    marker.files.push_back(std::move(listed));
  }
  return marker;
}

namespace {

std::string LockPath(const std::string& appFolder) {
  return appFolder.empty() ? std::string() : sys::UpgradeLockPath(appFolder);
}

}  // namespace

int LockUpgrade(const std::string& appFolder, bool wait, bool* busy) {
  if (busy) *busy = false;
  const std::string path = LockPath(appFolder);
  return path.empty() ? -1 : sys::LockFile(path, wait, busy);
}

void UnlockUpgrade(int fd) {
  sys::UnlockFile(fd);
}

bool ShareLockWithChild(int fd, bool share) {
  return sys::ShareLockWithChild(fd, share);
}

bool LockHandedOver(int fd) {
  return sys::LockHandedOver(fd);
}

bool FileMatches(const std::string& path, uint64_t size, const std::string& sha256) {
  sys::InputFile file(path);
  if (!file.Ok() || file.Size() != size) return false;
  Sha256 hash;
  char buffer[65536];
  for (;;) {
    const int64_t n = file.Read(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    hash.Update(buffer, static_cast<size_t>(n));
  }
  return hash.HexDigest() == sha256;
}

namespace {

struct Applied {
  int moved{};
  int setupDiscarded{};
  bool restored{};
  std::string setupProgram;
  std::vector<std::string> errors;
};

// The listed file a setup upgrade runs: the first in-folder name, in sorted
// order, that looks like a program.
std::string IdentifiedProgram(const PendingMarker& marker) {
  const std::string folder = FolderOf(marker.appPath);
  const std::string appName = BaseName(marker.appPath);
  std::vector<std::string> names;
  for (const auto& file : marker.files)
    if (FolderOf(file.destination) == folder) names.push_back(BaseName(file.destination));
  std::sort(names.begin(), names.end());
  for (const auto& name : names)
    if (IsProgramName(name, appName, marker.externalSetup ? '1' : '0')) return folder + name;
  return {};
}

// Undoes what the moves did: each old file goes back, a new file moved in by
// this run goes. The downloads are deleted, so nothing half-checked stays.
void PutBack(const PendingMarker& marker, const std::vector<std::string>& movedNew, Applied& applied) {
  for (const auto& file : marker.files) {
    const std::string old = file.destination + std::string(kOldSuffix);
    if (sys::Exists(old)) {
      if (!sys::Rename(old, file.destination))
        applied.errors.push_back("cannot put the old " + file.destination + " back from " + old + ": " +
                                 sys::LastErrorText());
    } else if (std::find(movedNew.begin(), movedNew.end(), file.destination) != movedNew.end()) {
      sys::RemoveFile(file.destination);
    }
    sys::RemoveFile(file.destination + std::string(kDownloadSuffix));
  }
  applied.restored = true;
}

// The one way listed files are moved, for upgrader4 and for a start that
// finds its work unfinished. startSetup: a setup program is moved to be run;
// otherwise its download is discarded.
Applied ApplyListed(const PendingMarker& marker, bool startSetup) {
  Applied applied;
  const std::string identified = IdentifiedProgram(marker);
  struct Step {
    const ListedFile* file;
    bool setup, program;
  };
  std::vector<Step> toMove;
  std::vector<const ListedFile*> toCheck;
  for (const auto& file : marker.files) {
    const std::string download = file.destination + std::string(kDownloadSuffix);
    const bool isIdentified = file.destination == identified;
    if (marker.externalSetup && isIdentified && !startSetup) {
      // A setup program needs the user and is not run from here; the next
      // update check downloads it again.
      if (sys::Exists(download) && sys::RemoveFile(download)) ++applied.setupDiscarded;
      continue;
    }
    toCheck.push_back(&file);
    if (sys::Exists(download)) {
      if (FileMatches(download, file.size, file.sha256))
        toMove.push_back({&file, marker.externalSetup && isIdentified,
                          !marker.externalSetup && (isIdentified || file.destination == marker.appPath)});
      else
        applied.errors.push_back(download +
                                 " is not the file that was downloaded and checked (its size or SHA-256 "
                                 "differs)");
    } else if (!FileMatches(file.destination, file.size, file.sha256)) {
      // Neither waiting nor already in place: someone deleted it.
      applied.errors.push_back(download + " is missing");
    }
  }
  if (!applied.errors.empty()) {
    PutBack(marker, {}, applied);
    return applied;
  }

  std::vector<std::string> movedNew;
  for (const Step& step : toMove) {
    const std::string& destination = step.file->destination;
    const std::string download = destination + std::string(kDownloadSuffix);
    const std::string old = destination + std::string(kOldSuffix);
    // Mode and attributes are set before the rename and travel with the
    // file, so a stop between the two never leaves a program without its
    // run bit in place.
    if (step.setup) {
      sys::ReadyAsSetup(download);
    } else {
      sys::ReadyToReplace(download, destination, step.program);
    }
    // The old file is kept aside until every new one is in, so a failure can
    // put it back.
    const bool hadOld = sys::Exists(destination);
    if (hadOld) {
      sys::RemoveFile(old);
      if (!sys::Rename(destination, old)) {
        applied.errors.push_back("cannot move " + destination + " aside: " + sys::LastErrorText());
        break;
      }
    }
    if (!sys::Rename(download, destination)) {
      applied.errors.push_back("cannot move " + download + " onto " + destination + ": " + sys::LastErrorText());
      break;
    }
    if (!hadOld) movedNew.push_back(destination);
    ++applied.moved;
    if (step.setup) applied.setupProgram = destination;
  }
  if (applied.errors.empty()) {
    for (const ListedFile* file : toCheck)
      if (!FileMatches(file->destination, file->size, file->sha256))
        applied.errors.push_back(file->destination + " is not in place with its SHA-256 after the move");
  }
  if (!applied.errors.empty()) {
    applied.moved = 0;
    applied.setupProgram.clear();
    PutBack(marker, movedNew, applied);
    return applied;
  }
  for (const auto& file : marker.files) sys::RemoveFile(file.destination + std::string(kOldSuffix));
  return applied;
}

// The upgrade is over, done or undone: nothing of it is to be finished later.
void ForgetUpgrade(const std::string& folder) {
  if (const std::string queue = QueueFilePath(); !queue.empty()) sys::RemoveFile(queue);
  sys::RemoveFile(folder + std::string(kDownloadJournalName));
  sys::RemoveFile(folder + std::string(kPendingMarkerName));
}

}  // namespace

FinishResult FinishPending(const std::string& appFolder) {
  FinishResult result;
  const std::string folder = WithSlash(appFolder);
  const std::string markerPath = folder + std::string(kPendingMarkerName);
  if (!sys::Exists(markerPath)) return result;
  result.markerFound = true;
  const auto marker = ReadPendingMarker(folder);
  if (!marker) {
    // Nothing is moved on a guess: the marker and the downloads stay for a person to look at.
    result.errors.push_back("the pending-upgrade marker " + markerPath + " is malformed; nothing was moved");
    return result;
  }
  Applied applied = ApplyListed(*marker, false);
  // Finished here rather than by upgrader4: recorded for the installer all the same.
  if (applied.moved > 0 && applied.errors.empty() && !applied.restored) {
    std::vector<std::string> files;
    for (const auto& file : marker->files) files.push_back(file.destination);
    sys::RecordUpgrade(marker->appPath, files);
  }
  result.moved = applied.moved;
  result.setupDiscarded = applied.setupDiscarded;
  result.restored = applied.restored;
  result.errors = std::move(applied.errors);
  ForgetUpgrade(folder);
  return result;
}

int DiscardDownloads(const std::string& appFolder) {
  const std::string folder = WithSlash(appFolder);
  if (sys::Exists(folder + std::string(kPendingMarkerName))) return 0;
  int deleted = 0;
  const auto remove = [&deleted](const std::string& path) {
    if (sys::Exists(path) && sys::RemoveFile(path)) ++deleted;
  };
  for (const auto& name : DownloadsInFolder(folder)) remove(folder + name);
  // A marker whose writing was cut short never became one.
  const std::string stale = std::string(kPendingMarkerName) + ".tmp";
  for (const auto& entry : sys::FolderEntries(folder))
    if (entry.name.rfind(stale, 0) == 0) remove(folder + entry.name);
  const std::string journal = folder + std::string(kDownloadJournalName);
  std::string text;
  if (sys::ReadWholeFile(journal, text)) {
    for (const auto& line : SplitLines(text))
      if (sys::IsAbsolutePath(line) && EndsWith(line, kDownloadSuffix)) remove(line);
    sys::RemoveFile(journal);
  }
  return deleted;
}

bool RemoveSetAsideProgram(const std::string& appPath) {
  if (sys::Exists(FolderOf(appPath) + std::string(kPendingMarkerName))) return false;
  const std::string old = appPath + std::string(kOldSuffix);
  return sys::Exists(old) && sys::RemoveFile(old);
}

ReplaceResult ReplaceFiles(const CommandLine& commandLine, const PendingMarker& marker,
                           const std::vector<std::string>& queue) {
  ReplaceResult result;
  result.programToStart = commandLine.appPath;
  if (!sys::SamePath(marker.appPath, commandLine.appPath)) {
    result.errors.push_back("the list of checked files is for " + marker.appPath + ", not for " + commandLine.appPath +
                            "; nothing was moved");
    return result;
  }
  for (const auto& destination : queue) {
    const bool listed = std::any_of(marker.files.begin(), marker.files.end(),
                                    [&](const ListedFile& f) { return sys::SamePath(f.destination, destination); });
    if (!listed) result.errors.push_back("the queue line " + destination + " is not a checked download");
  }
  // A queue that names what nobody checked was not written by the program:
  // nothing of this upgrade is trusted.
  if (!result.errors.empty()) {
    Applied refused;
    PutBack(marker, {}, refused);
    result.restored = true;
    return result;
  }
  Applied applied = ApplyListed(marker, true);
  result.moved = applied.moved;
  result.restored = applied.restored;
  result.setupProgram = applied.setupProgram;
  if (!result.setupProgram.empty()) result.programToStart = result.setupProgram;
  result.errors.insert(result.errors.end(), applied.errors.begin(), applied.errors.end());
  return result;
}

int RunReplacement(const std::vector<std::string>& args) {
  if (args.size() <= 1) {
    std::fputs(
        "upgrader4: replaces the files of a downloaded update once the program has closed, then starts it "
        "again. It is started by the program itself.\n",
        stderr);
    return 0;
  }
  const CommandLine commandLine = ParseCommandLine(args);
  if (!commandLine.valid) {
    std::fputs("upgrader4: the command line must be: upgrader4 <application path> +<restart argument><digit>\n",
               stderr);
    return 1;
  }

  // The lock the application handed over, or our own: a second start of the
  // program must not finish or discard this upgrade under our feet.
  int lock = sys::TakeHandedLock(LockPath(commandLine.appFolder));
  if (lock < 0) lock = LockUpgrade(commandLine.appFolder, true, nullptr);

  bool ok = true;
  std::vector<std::string> queue;
  std::string folderError;
  const std::string privateFolder = PrivateTempFolder(&folderError);
  const std::string queuePath = privateFolder.empty() ? std::string() : privateFolder + std::string(kQueueFileName);
  if (privateFolder.empty()) {
    std::fprintf(stderr, "upgrader4: the queue is ignored: %s\n", folderError.c_str());
  } else {
    std::string text;
    if (sys::ReadWholeFile(queuePath, text))
      queue = ParseQueue(text);
    else if (!sys::LastErrorWasMissing())
      std::fprintf(stderr, "upgrader4: cannot read %s: %s\n", queuePath.c_str(), sys::LastErrorText().c_str());
  }

  const bool appExists = sys::Exists(commandLine.appPath);
  sys::WaitForRelease(appExists ? commandLine.appPath : std::string(), PidToWaitFor());

  ReplaceResult replaced;
  const auto marker = ReadPendingMarker(commandLine.appFolder);
  if (!marker) {
    replaced.programToStart = commandLine.appPath;
    replaced.errors.push_back("there is no readable list of checked downloads (" + commandLine.appFolder +
                              std::string(kPendingMarkerName) + "); nothing was moved");
  } else {
    replaced = ReplaceFiles(commandLine, *marker, queue);
  }
  for (const auto& error : replaced.errors) std::fprintf(stderr, "upgrader4: %s\n", error.c_str());
  ok = replaced.errors.empty();
  if (!ok)
    std::fprintf(stderr, "upgrader4: the upgrade failed; %s\n",
                 replaced.restored ? "the old version was put back and is started"
                                   : "nothing was moved and the program in place is started");

  // Before the start, so the restarted program finds no stale marker. A
  // marker that could not be read stays for a person to look at.
  if (!queuePath.empty()) Unlink(queuePath);
  if (ok && marker) {
    std::vector<std::string> files;
    for (const auto& file : marker->files) files.push_back(file.destination);
    sys::RecordUpgrade(commandLine.appPath, files);
  }
  if (ok || replaced.restored) {
    Unlink(commandLine.appFolder + std::string(kPendingMarkerName));
    Unlink(commandLine.appFolder + std::string(kDownloadJournalName));
  }
  UnlockUpgrade(lock);

  // After a failure the program in place starts without the restart
  // argument: it was not upgraded.
  const std::string argument = ok ? commandLine.restartArgument : std::string();
  const bool runSetup = ok && !replaced.setupProgram.empty();
  std::string error;
  intptr_t setupPid = 0;
  const std::string first = runSetup ? replaced.setupProgram : commandLine.appPath;
  if (!sys::StartProgram(first, argument, !runSetup, &setupPid, &error)) {
    std::fprintf(stderr, "upgrader4: %s\n", error.c_str());
    ok = false;
    setupPid = 0;
  }
  if (runSetup) {
    if (setupPid > 0) {
      sys::WaitForChild(setupPid);
      sys::WaitForRelease(replaced.setupProgram, 0);
      Unlink(replaced.setupProgram);
    }
    // The application starts even when its setup could not: the user is not left with nothing.
    if (!sys::StartProgram(commandLine.appPath, argument, true, nullptr, &error)) {
      std::fprintf(stderr, "upgrader4: %s\n", error.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

}  // namespace kestrum::replacement
