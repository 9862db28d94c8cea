#include "upgrader4/Replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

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

std::string ErrnoText(int e) {
  char buffer[256];
  // The GNU variant: returns the text, which may not be in the buffer.
  return strerror_r(e, buffer, sizeof buffer);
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

// False with errno set when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  out.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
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

void AddOwnerBits(const std::string& path, mode_t bits) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & bits) != bits) ::chmod(path.c_str(), (st.st_mode & 07777) | bits);
}

// Attributes "archive only": no stored attributes, and not read-only.
void SetArchiveOnly(const std::string& path) {
  ::lremovexattr(path.c_str(), kAttributesXattr);
  AddOwnerBits(path, S_IWUSR);
}

// Readies a download to take `destination`'s place: it keeps the permission
// bits of the file it replaces (an install others run stays runnable for
// them), is "archive only", and a program gets its owner's run bit. Done
// before the rename, so the bits travel with it.
void ReadyToReplace(const std::string& download, const std::string& destination, bool program) {
  struct stat oldFile {};
  struct stat newFile {};
  if (::stat(destination.c_str(), &oldFile) == 0 && S_ISREG(oldFile.st_mode) &&
      ::lstat(download.c_str(), &newFile) == 0 && S_ISREG(newFile.st_mode))
    ::chmod(download.c_str(), oldFile.st_mode & 0777);
  SetArchiveOnly(download);
  if (program) AddOwnerBits(download, S_IXUSR);
}

// Hidden + archive, for a setup program while it runs. Best effort: not every
// file system keeps user attributes.
void SetHiddenArchive(const std::string& path) {
  static constexpr char kHiddenArchive[] = "258";
  ::lsetxattr(path.c_str(), kAttributesXattr, kHiddenArchive, sizeof kHiddenArchive - 1, 0);
  AddOwnerBits(path, S_IWUSR);
}

// The download that is the program (or, with an external setup, the setup
// program): the first name, in sorted order, ending in "exe" or, with method
// 0, named like the application.
bool IsProgramName(const std::string& name, const std::string& appName, char methodDigit) {
  return EndsWith(name, "exe") || (methodDigit == '0' && name == appName);
}

void SleepOneMillisecond() {
  const timespec ms{0, 1000000};
  ::nanosleep(&ms, nullptr);
}

// Blocks until the program file can be opened for writing (a running
// program's file reports ETXTBSY) and until the process waitPid, if any, is
// gone. Polls from a thread of its own at the lowest priority: a program
// started later inherits the priority of the thread that forks it.
void WaitForRelease(const std::string& programPath, pid_t waitPid) {
  std::thread waiter([&programPath, waitPid] {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    if (!programPath.empty()) {
      for (;;) {
        const int fd = ::open(programPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
          ::close(fd);
          break;
        }
        // Only a busy file frees itself; waiting on any other failure would never end.
        if (errno != ETXTBSY && errno != EINTR) break;
        SleepOneMillisecond();
      }
    }
    if (waitPid > 0) {
      while (::kill(waitPid, 0) == 0 || errno != ESRCH) SleepOneMillisecond();
    }
  });
  waiter.join();
}

pid_t PidToWaitFor() {
  const char* text = std::getenv(kWaitPidVariable);
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value <= 0 || value > INT32_MAX) return 0;
  return static_cast<pid_t>(value);
}

// Starts program with the one argument. A detached program gets a session of
// its own and is not waited for; otherwise *child is set for waitpid.
bool StartProgram(const std::string& program, const std::string& argument, bool detached, pid_t* child,
                  std::string* error) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    *error = "cannot start " + program + ": " + ErrnoText(errno);
    return false;
  }
  std::string programCopy = program;
  std::string argumentCopy = argument;
  // No argument at all when there is none to give.
  char* argv[] = {programCopy.data(), argument.empty() ? nullptr : argumentCopy.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) {
    *error = "cannot start " + program + ": " + ErrnoText(errno);
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (pid == 0) {
    ::close(report[0]);
    if (detached) ::setsid();
    ::execv(argv[0], argv);
    const int e = errno;
    [[maybe_unused]] const ssize_t n = ::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  // The pipe closes on a successful exec; otherwise the child sends errno.
  int childErrno = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &childErrno, sizeof childErrno);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof childErrno)) {
    ::waitpid(pid, nullptr, 0);
    *error = "cannot start " + program + ": " + ErrnoText(childErrno);
    return false;
  }
  if (child) *child = pid;
  return true;
}

void Unlink(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    std::fprintf(stderr, "upgrader4: cannot delete %s: %s\n", path.c_str(), ErrnoText(errno).c_str());
}

std::vector<std::string> DownloadsInFolder(const std::string& folder, bool regularOnly) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= kDownloadSuffix.size() || !EndsWith(name, kDownloadSuffix)) continue;
    struct stat st {};
    if (::lstat((folder + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (regularOnly && !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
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
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime)
    folder = WithSlash(runtime) + "kestrum-upgrade/";
  else
    folder = "/tmp/kestrum-upgrade-" + std::to_string(::geteuid()) + "/";
  const std::string path = folder.substr(0, folder.size() - 1);
  const auto refuse = [&](const std::string& why) {
    if (error) *error = "the private folder " + path + " " + why;
    return std::string();
  };
  // mkdir does not follow a symbolic link in the last place, so an existing
  // link is checked below like anything else that was already there.
  if (::mkdir(path.c_str(), 0700) == 0)
    ::chmod(path.c_str(), 0700);  // the umask may have taken owner bits
  else if (errno != EEXIST)
    return refuse("cannot be created: " + ErrnoText(errno));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return refuse("cannot be examined: " + ErrnoText(errno));
  if (!S_ISDIR(st.st_mode)) return refuse("is not a directory (a symbolic link or a file is in its place)");
  if (st.st_uid != ::geteuid()) return refuse("belongs to another user");
  if ((st.st_mode & 077) != 0) return refuse("can be entered by other users");
  return folder;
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
  // The first "+" after a space: a "+" inside a folder name (c++) is part of the path.
  const auto plus = joined.find(" +");
  if (plus == std::string::npos) return c;
  const std::string tail = joined.substr(plus + 2);  // "<restart><digit> "
  if (tail.size() < 2) return c;
  c.methodDigit = tail[tail.size() - 2];
  c.restartArgument = tail.substr(0, tail.size() - 2);
  c.appPath = joined.substr(0, plus);
  c.appFolder = FolderOf(c.appPath);
  c.externalSetup = c.methodDigit == '1';
  c.valid = c.methodDigit >= '0' && c.methodDigit <= '9' && !c.appPath.empty() && c.appPath.front() == '/' &&
            c.appPath.back() != '/';
  return c;
}

bool WritePendingMarker(const PendingMarker& marker, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const auto acceptable = [](const std::string& path) {
    return !path.empty() && path.front() == '/' && path.find('\n') == std::string::npos;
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
  const std::string temporary = target + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("cannot write " + temporary + ": " + ErrnoText(errno));
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    written += static_cast<size_t>(n);
  }
  const int writeErrno = errno;
  const bool synced = written == text.size() && ::fsync(fd) == 0;
  const int syncErrno = errno;
  ::close(fd);
  if (!synced) {
    ::unlink(temporary.c_str());
    return fail("cannot write " + temporary + ": " + ErrnoText(written == text.size() ? syncErrno : writeErrno));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(temporary.c_str());
    return fail("cannot rename " + temporary + " to " + target + ": " + ErrnoText(e));
  }
  // The rename itself must reach the disk before upgrader4 starts replacing.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

std::optional<PendingMarker> ReadPendingMarker(const std::string& appFolder) {
  const std::string folder = WithSlash(appFolder);
  std::string text;
  if (!ReadWholeFile(folder + std::string(kPendingMarkerName), text)) return std::nullopt;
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
  if (!app || app->front() != '/' || FolderOf(*app) != folder || app->back() == '/') return std::nullopt;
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
    if (!IsSha256Hex(listed.sha256) || listed.destination.empty() || listed.destination.front() != '/')
      return std::nullopt;
    marker.files.push_back(std::move(listed));
  }
  return marker;
}

int LockUpgrade(const std::string& appFolder, bool wait, bool* busy) {
  if (busy) *busy = false;
  // In the private folder rather than the install: a lock file cannot be
  // deleted safely, and the install should hold nothing but the program.
  const std::string privateFolder = PrivateTempFolder(nullptr);
  if (privateFolder.empty()) return -1;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a of the folder names one lock per install
  for (const unsigned char c : WithSlash(appFolder)) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  const std::string path = privateFolder + std::string(kUpgradeLockName) + "-" + name;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (busy) *busy = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
  }
  return fd;
}

void UnlockUpgrade(int fd) {
  if (fd >= 0) ::close(fd);
}

bool ShareLockWithChild(int fd, bool share) {
  return fd >= 0 && ::fcntl(fd, F_SETFD, share ? 0 : FD_CLOEXEC) == 0;
}

bool FileMatches(const std::string& path, uint64_t size, const std::string& sha256) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size;
  if (ok) {
    Sha256 hash;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      hash.Update(buffer, static_cast<size_t>(n));
    }
    ok = ok && hash.HexDigest() == sha256;
  }
  ::close(fd);
  return ok;
}

namespace {

constexpr std::string_view kOldSuffix = ".uOLD";

struct Applied {
  int moved{};
  int setupDiscarded{};
  bool restored{};
  std::string setupProgram;
  std::vector<std::string> errors;
};

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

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
    if (Exists(old)) {
      if (::rename(old.c_str(), file.destination.c_str()) != 0)
        applied.errors.push_back("cannot put the old " + file.destination + " back from " + old + ": " +
                                 ErrnoText(errno));
    } else if (std::find(movedNew.begin(), movedNew.end(), file.destination) != movedNew.end()) {
      ::unlink(file.destination.c_str());
    }
    ::unlink((file.destination + std::string(kDownloadSuffix)).c_str());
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
      if (::unlink(download.c_str()) == 0) ++applied.setupDiscarded;
      continue;
    }
    toCheck.push_back(&file);
    if (Exists(download)) {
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
      SetHiddenArchive(download);
      AddOwnerBits(download, S_IXUSR);
    } else {
      ReadyToReplace(download, destination, step.program);
    }
    // The old file is kept aside until every new one is in, so a failure can
    // put it back.
    const bool hadOld = Exists(destination);
    if (hadOld) {
      ::unlink(old.c_str());
      if (::rename(destination.c_str(), old.c_str()) != 0) {
        applied.errors.push_back("cannot move " + destination + " aside: " + ErrnoText(errno));
        break;
      }
    }
    if (::rename(download.c_str(), destination.c_str()) != 0) {
      applied.errors.push_back("cannot move " + download + " onto " + destination + ": " + ErrnoText(errno));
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
  for (const auto& file : marker.files) ::unlink((file.destination + std::string(kOldSuffix)).c_str());
  return applied;
}

// The upgrade is over, done or undone: nothing of it is to be finished later.
void ForgetUpgrade(const std::string& folder) {
  if (const std::string queue = QueueFilePath(); !queue.empty()) ::unlink(queue.c_str());
  ::unlink((folder + std::string(kDownloadJournalName)).c_str());
  ::unlink((folder + std::string(kPendingMarkerName)).c_str());
}

}  // namespace

FinishResult FinishPending(const std::string& appFolder) {
  FinishResult result;
  const std::string folder = WithSlash(appFolder);
  const std::string markerPath = folder + std::string(kPendingMarkerName);
  if (!Exists(markerPath)) return result;
  result.markerFound = true;
  const auto marker = ReadPendingMarker(folder);
  if (!marker) {
    // Nothing is moved on a guess: the marker and the downloads stay for a person to look at.
    result.errors.push_back("the pending-upgrade marker " + markerPath + " is malformed; nothing was moved");
    return result;
  }
  Applied applied = ApplyListed(*marker, false);
  result.moved = applied.moved;
  result.setupDiscarded = applied.setupDiscarded;
  result.restored = applied.restored;
  result.errors = std::move(applied.errors);
  ForgetUpgrade(folder);
  return result;
}

int DiscardDownloads(const std::string& appFolder) {
  const std::string folder = WithSlash(appFolder);
  struct stat st {};
  if (::lstat((folder + std::string(kPendingMarkerName)).c_str(), &st) == 0) return 0;
  int deleted = 0;
  for (const auto& name : DownloadsInFolder(folder, false))
    if (::unlink((folder + name).c_str()) == 0) ++deleted;
  // A marker whose writing was cut short never became one.
  if (DIR* dir = ::opendir(folder.c_str())) {
    const std::string stale = std::string(kPendingMarkerName) + ".tmp";
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind(stale, 0) == 0 && ::unlink((folder + name).c_str()) == 0) ++deleted;
    }
    ::closedir(dir);
  }
  const std::string journal = folder + std::string(kDownloadJournalName);
  std::string text;
  if (ReadWholeFile(journal, text)) {
    for (const auto& line : SplitLines(text)) {
      if (line.empty() || line.front() != '/' || !EndsWith(line, kDownloadSuffix)) continue;
      if (::unlink(line.c_str()) == 0) ++deleted;
    }
    ::unlink(journal.c_str());
  }
  return deleted;
}

ReplaceResult ReplaceFiles(const CommandLine& commandLine, const PendingMarker& marker,
                           const std::vector<std::string>& queue) {
  ReplaceResult result;
  result.programToStart = commandLine.appPath;
  if (marker.appPath != commandLine.appPath) {
    result.errors.push_back("the list of checked files is for " + marker.appPath + ", not for " + commandLine.appPath +
                            "; nothing was moved");
    return result;
  }
  for (const auto& destination : queue) {
    const bool listed = std::any_of(marker.files.begin(), marker.files.end(),
                                    [&](const ListedFile& f) { return f.destination == destination; });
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
  int lock = -1;
  if (const char* text = std::getenv(kLockFdVariable); text && *text) {
    lock = std::atoi(text);
    // Never a standard stream, which closing the lock later would close.
    if (lock <= 2 || ::fcntl(lock, F_SETFD, FD_CLOEXEC) != 0) lock = -1;
    ::unsetenv(kLockFdVariable);
  }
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
    if (ReadWholeFile(queuePath, text))
      queue = ParseQueue(text);
    else if (errno != ENOENT)
      std::fprintf(stderr, "upgrader4: cannot read %s: %s\n", queuePath.c_str(), ErrnoText(errno).c_str());
  }

  struct stat st {};
  const bool appExists = ::stat(commandLine.appPath.c_str(), &st) == 0;
  WaitForRelease(appExists ? commandLine.appPath : std::string(), PidToWaitFor());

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
  pid_t setupPid = 0;
  const std::string first = runSetup ? replaced.setupProgram : commandLine.appPath;
  if (!StartProgram(first, argument, !runSetup, &setupPid, &error)) {
    std::fprintf(stderr, "upgrader4: %s\n", error.c_str());
    ok = false;
    setupPid = 0;
  }
  if (runSetup) {
    if (setupPid > 0) {
      int status = 0;
      while (::waitpid(setupPid, &status, 0) < 0 && errno == EINTR) {
      }
      WaitForRelease(replaced.setupProgram, 0);
      Unlink(replaced.setupProgram);
    }
    // The application starts even when its setup could not: the user is not left with nothing.
    if (!StartProgram(commandLine.appPath, argument, true, nullptr, &error)) {
      std::fprintf(stderr, "upgrader4: %s\n", error.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

}  // namespace kestrum::replacement
