#include "upgrader4/Replacement.h"

#include <dirent.h>
#include <fcntl.h>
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

namespace kestrum::replacement {
namespace {

constexpr std::string_view kMarkerHeader = "kestrum-upgrade-pending 1";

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
  struct stat st{};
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
  struct stat oldFile{};
  struct stat newFile{};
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
  char* argv[] = {programCopy.data(), argumentCopy.data(), nullptr};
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
    struct stat st{};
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
  struct stat st{};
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
  std::string text = std::string(kMarkerHeader) + "\napp " + marker.appPath + "\nmethod " +
                     (marker.externalSetup ? "1" : "0") + "\n";
  for (const auto& file : marker.files) {
    if (!acceptable(file)) return fail("a destination must be absolute and on one line: " + file);
    text += "file " + file + "\n";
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
    if (!file || file->front() != '/') return std::nullopt;
    marker.files.push_back(*file);
  }
  return marker;
}

FinishResult FinishPending(const std::string& appFolder) {
  FinishResult result;
  const std::string folder = WithSlash(appFolder);
  const std::string markerPath = folder + std::string(kPendingMarkerName);
  struct stat st{};
  if (::lstat(markerPath.c_str(), &st) != 0) return result;
  result.markerFound = true;
  const auto marker = ReadPendingMarker(folder);
  if (!marker) {
    // Nothing is moved on a guess: the marker and the downloads stay for a person to look at.
    result.errors.push_back("the pending-upgrade marker " + markerPath + " is malformed; nothing was moved");
    return result;
  }
  const char methodDigit = marker->externalSetup ? '1' : '0';
  const std::string appName = BaseName(marker->appPath);
  // Which listed file upgrader4 identified as the program, in the same order it scans.
  std::vector<std::string> inFolder;
  for (const auto& file : marker->files)
    if (FolderOf(file) == folder) inFolder.push_back(BaseName(file));
  std::sort(inFolder.begin(), inFolder.end());
  std::string identified;
  for (const auto& name : inFolder) {
    if (IsProgramName(name, appName, methodDigit)) {
      identified = folder + name;
      break;
    }
  }
  for (const auto& file : marker->files) {
    const std::string download = file + std::string(kDownloadSuffix);
    if (::lstat(download.c_str(), &st) != 0) continue;  // moved before the stop
    if (marker->externalSetup && file == identified) {
      // A setup program needs the user and is not run from here; the next
      // update check downloads it again.
      if (::unlink(download.c_str()) == 0)
        ++result.setupDiscarded;
      else
        result.errors.push_back("cannot delete " + download + ": " + ErrnoText(errno));
      continue;
    }
    ReadyToReplace(download, file, file == marker->appPath || file == identified);
    if (::rename(download.c_str(), file.c_str()) != 0) {
      result.errors.push_back("cannot move " + download + " onto " + file + ": " + ErrnoText(errno));
      continue;
    }
    ++result.moved;
  }
  // After a failed move the marker stays, so the next start tries again
  // rather than the downloads being discarded.
  if (result.errors.empty()) {
    if (const std::string queue = QueueFilePath(); !queue.empty()) ::unlink(queue.c_str());
    ::unlink((folder + std::string(kDownloadJournalName)).c_str());
    ::unlink(markerPath.c_str());
  }
  return result;
}

int DiscardDownloads(const std::string& appFolder) {
  const std::string folder = WithSlash(appFolder);
  struct stat st{};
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

ReplaceResult ReplaceFiles(const CommandLine& commandLine, const std::vector<std::string>& queue) {
  ReplaceResult result;
  result.programToStart = commandLine.appPath;
  for (const auto& destination : queue) {
    if (destination.empty() || destination.front() != '/') {
      // A relative line would be resolved against wherever we were started.
      result.errors.push_back("the queue line " + destination + " is not an absolute path");
      continue;
    }
    const std::string download = destination + std::string(kDownloadSuffix);
    // Mode and attributes are set before the rename and travel with the
    // file, so a stop between the two never leaves a program without its
    // run bit in place.
    ReadyToReplace(download, destination, destination == commandLine.appPath);
    if (::rename(download.c_str(), destination.c_str()) != 0) {
      result.errors.push_back("cannot move " + download + " onto " + destination + ": " + ErrnoText(errno));
      continue;
    }
    ++result.moved;
  }

  const std::string& folder = commandLine.appFolder;
  const std::string appName = BaseName(commandLine.appPath);
  bool identified = false;
  for (const auto& name : DownloadsInFolder(folder, true)) {
    const std::string target = name.substr(0, name.size() - kDownloadSuffix.size());
    const std::string destination = folder + target;
    bool isProgram = false;
    bool isSetup = false;
    if (!identified && IsProgramName(target, appName, commandLine.methodDigit)) {
      identified = true;
      (commandLine.externalSetup ? isSetup : isProgram) = true;
    }
    const std::string download = folder + name;
    if (isSetup) {
      SetHiddenArchive(download);
      AddOwnerBits(download, S_IXUSR);
    } else {
      ReadyToReplace(download, destination, isProgram || destination == commandLine.appPath);
    }
    // rename replaces the old file in one step, so it is not deleted first.
    if (::rename(download.c_str(), destination.c_str()) != 0) {
      result.errors.push_back("cannot move " + download + " onto " + destination + ": " + ErrnoText(errno));
      continue;
    }
    ++result.moved;
    if (isSetup) {
      result.setupProgram = destination;
      result.programToStart = destination;
    }
  }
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
  bool ok = true;

  std::vector<std::string> queue;
  std::string folderError;
  const std::string privateFolder = PrivateTempFolder(&folderError);
  const std::string queuePath = privateFolder.empty() ? std::string() : privateFolder + std::string(kQueueFileName);
  if (privateFolder.empty()) {
    std::fprintf(stderr, "upgrader4: the queue is ignored: %s\n", folderError.c_str());
    ok = false;
  } else {
    std::string text;
    if (ReadWholeFile(queuePath, text)) {
      queue = ParseQueue(text);
    } else if (errno != ENOENT) {
      std::fprintf(stderr, "upgrader4: cannot read %s: %s\n", queuePath.c_str(), ErrnoText(errno).c_str());
      ok = false;
    }
  }

  const CommandLine commandLine = ParseCommandLine(args);
  if (!commandLine.valid) {
    std::fputs("upgrader4: the command line must be: upgrader4 <application path> +<restart argument><digit>\n",
               stderr);
    return 1;
  }

  struct stat st{};
  const bool appExists = ::stat(commandLine.appPath.c_str(), &st) == 0;
  WaitForRelease(appExists ? commandLine.appPath : std::string(), PidToWaitFor());

  const ReplaceResult replaced = ReplaceFiles(commandLine, queue);
  for (const auto& error : replaced.errors) std::fprintf(stderr, "upgrader4: %s\n", error.c_str());
  ok = ok && replaced.errors.empty();

  // Before the start, so the restarted program finds no stale marker. After a
  // failed move (or an unreadable queue) the marker and the journal stay: the
  // program's start-up then finishes from the marker instead of discarding
  // the downloads.
  if (!queuePath.empty()) Unlink(queuePath);
  if (ok) {
    Unlink(commandLine.appFolder + std::string(kPendingMarkerName));
    Unlink(commandLine.appFolder + std::string(kDownloadJournalName));
  }

  const bool runSetup = !replaced.setupProgram.empty();
  std::string error;
  pid_t setupPid = 0;
  if (!StartProgram(replaced.programToStart, commandLine.restartArgument, !runSetup, &setupPid, &error)) {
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
    if (!StartProgram(commandLine.appPath, commandLine.restartArgument, true, nullptr, &error)) {
      std::fprintf(stderr, "upgrader4: %s\n", error.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

}  // namespace kestrum::replacement
