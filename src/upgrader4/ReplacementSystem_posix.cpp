#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "upgrader4/Replacement.h"
#include "upgrader4/ReplacementSystem.h"

namespace kestrum::replacement {

const std::string_view kOldSuffix = ".uOLD";

}  // namespace kestrum::replacement

namespace kestrum::replacement::sys {
namespace {

std::string ErrnoText(int e) {
  char buffer[256];
  // The GNU variant: returns the text, which may not be in the buffer.
  return strerror_r(e, buffer, sizeof buffer);
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

void AddOwnerBits(const std::string& path, mode_t bits) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & bits) != bits) ::chmod(path.c_str(), (st.st_mode & 07777) | bits);
}

void SleepOneMillisecond() {
  const timespec ms{0, 1000000};
  ::nanosleep(&ms, nullptr);
}

}  // namespace

bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

bool SamePath(std::string_view a, std::string_view b) {
  return a == b;
}

std::string LastErrorText() {
  return ErrnoText(errno);
}

bool LastErrorWasMissing() {
  return errno == ENOENT;
}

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

std::string WriteDurably(const std::string& temporary, const std::string& target, std::string_view text) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return "cannot write " + temporary + ": " + ErrnoText(errno);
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
    return "cannot write " + temporary + ": " + ErrnoText(written == text.size() ? syncErrno : writeErrno);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(temporary.c_str());
    return "cannot rename " + temporary + " to " + target + ": " + ErrnoText(e);
  }
  // The rename itself must reach the disk before anything relies on it.
  const std::string folder = target.substr(0, target.rfind('/') + 1);
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::vector<Entry> FolderEntries(const std::string& folder) {
  std::vector<Entry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  const std::string base = WithSlash(folder);
  while (const dirent* entry = ::readdir(dir)) {
    Entry e{entry->d_name};
    if (e.name == "." || e.name == "..") continue;
    struct stat st {};
    if (::lstat((base + e.name).c_str(), &st) != 0) continue;
    e.regular = S_ISREG(st.st_mode);
    e.directory = S_ISDIR(st.st_mode);
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  return entries;
}

InputFile::InputFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return;
  handle_ = fd;
  struct stat st {};
  ok_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  size_ = ok_ ? static_cast<uint64_t>(st.st_size) : 0;
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int64_t InputFile::Read(char* into, size_t n) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), into, n);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// Attributes "archive only": no stored attributes, and not read-only.
void ReadyToReplace(const std::string& download, const std::string& destination, bool program) {
  // The permission bits of the file it replaces: an install others run stays
  // runnable for them.
  struct stat oldFile {};
  struct stat newFile {};
  if (::stat(destination.c_str(), &oldFile) == 0 && S_ISREG(oldFile.st_mode) &&
      ::lstat(download.c_str(), &newFile) == 0 && S_ISREG(newFile.st_mode))
    ::chmod(download.c_str(), oldFile.st_mode & 0777);
  ::lremovexattr(download.c_str(), kAttributesXattr);
  AddOwnerBits(download, S_IWUSR);
  if (program) AddOwnerBits(download, S_IXUSR);
}

void ReadyAsSetup(const std::string& path) {
  // Best effort: not every file system keeps user attributes.
  static constexpr char kHiddenArchive[] = "258";
  ::lsetxattr(path.c_str(), kAttributesXattr, kHiddenArchive, sizeof kHiddenArchive - 1, 0);
  AddOwnerBits(path, S_IWUSR | S_IXUSR);
}

long CurrentProcessId() {
  return static_cast<long>(::getpid());
}

namespace {

// The process descriptor the program handed us, or -1. Not passed on to the
// programs we start.
int HandedProcess() {
  const char* text = std::getenv(kWaitHandleVariable);
  if (!text || !*text) return -1;
  char* end = nullptr;
  const long fd = std::strtol(text, &end, 10);
  if (*end != '\0' || fd < 0 || fd > INT_MAX) return -1;
  char target[64] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0 || std::string_view(target, static_cast<size_t>(n)) != "anon_inode:[pidfd]") return -1;
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

// When the process started, in clock ticks since boot; 0 when unknown.
unsigned long long StartTicks(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  // The name in parentheses may hold spaces; the fields after it are plain.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return 0;
}

}  // namespace

// A running program's file reports ETXTBSY when opened for writing. Polls
// from a thread of its own at the lowest priority: a program started later
// inherits the priority of the thread that forks it.
void WaitForRelease(const std::string& programPath, long waitFor) {
  std::thread waiter([&programPath, waitFor] {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    // The program ends within seconds of starting us; a bound all the same,
    // so no process can keep the upgrade lock for as long as it runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = true;
    if (const int handed = HandedProcess(); handed >= 0) {
      pollfd process{handed, POLLIN, 0};
      int rc = 0;
      while ((rc = ::poll(&process, 1, 60000)) < 0 && errno == EINTR) {
      }
      ended = rc != 0;
      ::close(handed);
    } else if (waitFor > 0 && waitFor <= INT_MAX) {
      // A process that started after us cannot be the one that started us:
      // its id was taken over.
      const auto pid = static_cast<pid_t>(waitFor);
      const unsigned long long started = StartTicks(std::to_string(pid));
      if (started == 0 || started <= StartTicks("self")) {
        while ((::kill(pid, 0) == 0 || errno != ESRCH) && (ended = std::chrono::steady_clock::now() < until))
          SleepOneMillisecond();
      }
    }
    if (!ended) std::fprintf(stderr, "upgrader4: process %ld has not ended within a minute; going on\n", waitFor);
    if (programPath.empty()) return;
    const auto fileUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const int fd = ::open(programPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      // Only a busy file frees itself; waiting on any other failure would never end.
      if ((errno != ETXTBSY && errno != EINTR) || std::chrono::steady_clock::now() > fileUntil) break;
      SleepOneMillisecond();
    }
  });
  waiter.join();
}

bool StartProgram(const std::string& program, const std::string& argument, bool detached, intptr_t* child,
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

void WaitForChild(intptr_t child) {
  int status = 0;
  while (::waitpid(static_cast<pid_t>(child), &status, 0) < 0 && errno == EINTR) {
  }
}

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

std::string UpgradeLockPath(const std::string& appFolder) {
  std::string path = appFolder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

int LockFile(const std::string& path, bool wait, bool* busy) {
  // The install folder itself: read access is all a lock needs.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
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

void UnlockFile(int lock) {
  if (lock >= 0) ::close(lock);
}

bool ShareLockWithChild(int lock, bool share) {
  return lock >= 0 && ::fcntl(lock, F_SETFD, share ? 0 : FD_CLOEXEC) == 0;
}

bool LockHandedOver(int) {
  // The inherited descriptor is the lock itself.
  return true;
}

int TakeHandedLock(const std::string&) {
  // The descriptor number the application left open for us.
  int lock = -1;
  if (const char* text = std::getenv(kLockFdVariable); text && *text) {
    lock = std::atoi(text);
    // Never a standard stream, which closing the lock later would close.
    if (lock <= 2 || ::fcntl(lock, F_SETFD, FD_CLOEXEC) != 0) lock = -1;
    ::unsetenv(kLockFdVariable);
  }
  return lock;
}

// The package manager or the archive's folder are what lists a Linux install.
void RecordUpgrade(const std::string&, const std::vector<std::string>&) {}

}  // namespace kestrum::replacement::sys
