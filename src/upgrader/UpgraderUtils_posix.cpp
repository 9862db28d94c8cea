/*
 * Gives the upgrader's support routines on POSIX systems. It finds the program through
 * /proc/self/exe and the temporary folder through $TMPDIR, and maps path-macro indexes to XDG user
 * folders or fixed /usr and /opt folders. It opens download and output files without going through
 * a link planted at their names. It starts the replacement program with the wait and lock
 * variables in its environment. File attributes are kept as the write permission plus an extended
 * attribute. Failures come back as -1, false, 0 or an empty string, with errno where a descriptor
 * is returned.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/SystemFile.h"
#include "upgrader/UpgraderSystem.h"
#include "upgrader/UpgraderUtils.h"
#include "upgrader/WorkerThread.h"
#include "upgrader4/Replacement.h"

// The process environment, copied by StartReplacementProgram into the child's environment.
extern char** environ;

namespace kestrum::upgrader {
namespace fs = std::filesystem;

namespace {

// An empty string becomes "/"; "/tmp" becomes "/tmp/", and "/tmp/" stays as it is.
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// An unset or empty $HOME gives "/", so every HOME-based folder below still ends in "/".
std::string HomeFolder() {
  return WithSlash(Env("HOME").empty() ? "/" : Env("HOME"));
}

// A folder from ~/.config/user-dirs.dirs ("XDG_DESKTOP_DIR="$HOME/Desktop""),
// or $HOME/fallback.
std::string UserDir(std::string_view key, std::string_view fallback) {
  // Reads the user-dirs file under $XDG_CONFIG_HOME, or under $HOME/.config when that variable is
  // empty; a missing file reads as no lines.
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = HomeFolder() + ".config";
  std::ifstream in(WithSlash(config) + "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // Only a line where the key is followed directly by "=" matches, so a longer name that merely
    // starts with the key is skipped.
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // "$HOME/Desktop" with HOME=/home/u gives "/home/u/" + "Desktop"; six characters are dropped
    // because HomeFolder already ends in "/".
    if (value.compare(0, 5, "$HOME") == 0) value = HomeFolder() + value.substr(value.size() > 5 ? 6 : 5);
    // A value that is still not absolute is passed over, and the search goes on to later lines.
    if (!value.empty() && value[0] == '/') return WithSlash(value);
  }
  return HomeFolder() + std::string(fallback) + "/";
}

// The variable counts only when it holds an absolute path; with XDG_DATA_HOME unset and
// HOME=/home/u, the result is "/home/u/.local/share/".
std::string XdgFolder(const char* variable, std::string_view fallback) {
  const std::string value = Env(variable);
  return value.empty() || value[0] != '/' ? HomeFolder() + std::string(fallback) + "/" : WithSlash(value);
}

}  // namespace

int OpenDownloadFile(const std::string& fileName, bool createAnew) {
  // O_NOFOLLOW makes the open fail on a link at the name. O_NONBLOCK keeps the open itself from
  // blocking on a special file; blocking mode is restored once the file is known to be regular.
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  if (createAnew) {
    // A link planted at the name goes, not the file it points to; one
    // planted again in between makes the exclusive create fail.
    if (::unlink(fileName.c_str()) != 0 && errno != ENOENT) return -1;
    fd = ::open(fileName.c_str(), flags | O_CREAT | O_EXCL, 0644);
  } else {
    fd = ::open(fileName.c_str(), flags);
    // EACCES usually means the file lacks write permission; only that case is retried.
    if (fd < 0 && errno == EACCES) {
      // Read-only: made writable through its own handle, kept read-only after.
      const int ro = ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      struct stat st {};
      if (ro < 0) return -1;
      // The write bit is added only to a regular file, and through the handle opened without
      // following links, not through the name.
      if (::fstat(ro, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(ro, (st.st_mode & 07777) | S_IWUSR) == 0) {
        fd = ::open(fileName.c_str(), flags);
        struct stat again {};
        // The name may have been swapped between the two opens, so the writable handle must refer
        // to the same device and inode as the file whose mode was changed; otherwise it is dropped
        // with EEXIST.
        if (fd >= 0 && (::fstat(fd, &again) != 0 || again.st_ino != st.st_ino || again.st_dev != st.st_dev)) {
          ::close(fd);
          fd = -1;
          errno = EEXIST;
        }
        // errno is saved so the restoring fchmod cannot overwrite the reason for a failure.
        const int e = errno;
        (void)::fchmod(ro, st.st_mode & 07777);
        errno = e;
      }
      ::close(ro);
    }
  }
  if (fd < 0) return -1;
  struct stat st {};
  // Whatever path produced the descriptor, only a regular file is handed back.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;  // a pipe or a device in a download's place is never written
    return -1;
  }
  platform::MakeBlocking(fd);
  return fd;
}

// Unlike OpenDownloadFile, this opens through the name as given. A file lacking owner write
// permission is made writable only for the open and then reset. With createAnew an existing file
// is truncated, not replaced.
int OpenOutputFile(const std::string& fileName, bool createAnew, bool clearReadOnly) {
  struct stat st {};
  const bool wasReadOnly = clearReadOnly && ::stat(fileName.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
  if (wasReadOnly) (void)::chmod(fileName.c_str(), (st.st_mode & 07777) | S_IWUSR);
  const int fd = platform::OpenFile(
      fileName, platform::kOpenReadWrite | platform::kOpenCreate | (createAnew ? platform::kOpenTruncate : 0), 0644);
  const int e = errno;
  if (wasReadOnly) (void)::chmod(fileName.c_str(), st.st_mode & 07777);
  // errno from the open is kept across the chmod that restores the mode.
  errno = e;
  return fd;
}

const char* const kReplacementProgramName = "upgrader4";

bool StartReplacementProgram(const std::string& program, const std::vector<std::string>& arguments, int lock,
                             std::string* error) {
  // argv[0] is the program path itself; the pointers taken below stay valid because args outlives
  // the spawn.
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The replacement program also waits for this process to be gone.
  std::vector<std::string> env;
  // Ours are set below; one inherited from whoever started us must not pass.
  auto ours = [](std::string_view entry) {
    for (const char* name :
         {replacement::kWaitPidVariable, replacement::kWaitHandleVariable, replacement::kLockFdVariable})
      if (entry.rfind(std::string(name) + "=", 0) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!ours(*e)) env.emplace_back(*e);
  env.push_back(std::string(replacement::kWaitPidVariable) + "=" + std::to_string(::getpid()));
  // And a descriptor of this very process, which no later process can take
  // over as it can take over the id.
  const int self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
  if (self >= 0 && ::fcntl(self, F_SETFD, 0) == 0)
    env.push_back(std::string(replacement::kWaitHandleVariable) + "=" + std::to_string(self));
  // The replacement program takes the lock over with no gap in between.
  const bool shared = replacement::ShareLockWithChild(lock, true);
  // The lock variable is added only when ShareLockWithChild succeeded.
  if (shared) env.push_back(std::string(replacement::kLockFdVariable) + "=" + std::to_string(lock));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts in a new session of its own, apart from this process's session and terminal.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // posix_spawn takes the program as a path, with no PATH search, and reports failure as its
  // return value, not through errno.
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  // Sharing is undone and the pidfd closed whether or not the spawn worked; the child holds its
  // own copies.
  if (shared) replacement::ShareLockWithChild(lock, false);
  if (self >= 0) ::close(self);
  if (rc != 0) *error = std::strerror(rc);
  return rc == 0;
}

int CurrentThreadId() {
  // The kernel thread id, which setpriority accepts with PRIO_PROCESS to change that single thread
  // on Linux.
  return static_cast<int>(::syscall(SYS_gettid));
}

void SetThreadPlatformPriority(int thread, int platformPriority) {
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), NiceOfPlatformPriority(platformPriority));
}

std::string UserLocale() {
  return "C";
}

bool IsDiskFull(int error) {
  // Exceeding a disk quota or the file size limit counts as a full disk too.
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

std::string ExeName() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Empty when /proc/self/exe cannot be read.
  return ec ? std::string() : exe.string();
}

std::string TempFolder() {
  std::string folder = Env("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  return DirectoryExists(folder) ? WithSlash(folder) : AppFolder();
}

std::string WindowsFolder() {
  return "/usr/share/";
}

std::string SystemFolder() {
  return "/usr/lib/";
}

// Only indexes 1 to 5 and 9 to 11 have a folder here; any other index gives an empty string.
std::string PerSystemMacroFolder(int index) {
  switch (index) {
    case 1:
      return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case 2:
      return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case 3:
      return UserDir("XDG_PICTURES_DIR", "Pictures");
    case 4:
      return XdgFolder("XDG_DATA_HOME", ".local/share");
    case 5:
      return "/opt/";
    case 9:
      return "/usr/share/help/";
    case 10:
      return "/usr/share/sounds/";
    case 11:
      return "/usr/share/icons/";
    default:
      return {};
  }
}

// Errors are ignored; the final mode is 0777 less the umask.
void MakeFolder(const std::string& path) {
  (void)::mkdir(path.c_str(), 0777);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
constexpr const char* kAttributeName = "user.kestrum.attributes";
}

// Read-only removes every write bit, so 0664 becomes 0444. Otherwise only the owner's write bit is
// added, so 0444 becomes 0644.
bool SetFileAttributes(const std::string& fileName, TauFileAttributes attributes) {
  // On the file's own handle, never through a link put at its name.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  mode_t mode = st.st_mode & 07777;
  if (attributes & atrReadOnly)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  ok = ok && ::fchmod(fd, mode) == 0;
  // Best effort: not every file system keeps user attributes.
  const std::string bits = std::to_string(attributes);
  // The set is stored as decimal text, so atrReadOnly|atrHidden is stored as "3".
  if (ok) (void)::fsetxattr(fd, kAttributeName, bits.data(), bits.size(), 0);
  ::close(fd);
  return ok;
}

// 0 when the file cannot be found; stat and getxattr both follow links.
TauFileAttributes GetFileAttributes(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return 0;
  char bits[16] = {};
  const ssize_t n = ::getxattr(fileName.c_str(), kAttributeName, bits, sizeof bits - 1);
  // With no stored set, a file reads as archive only; one byte of the buffer is kept for the
  // terminating zero.
  TauFileAttributes attributes = n > 0 ? static_cast<TauFileAttributes>(std::strtoul(bits, nullptr, 10)) : atrArchive;
  attributes &= ~static_cast<TauFileAttributes>(atrReadOnly);
  // The write permission overrides the stored bit: a stored "3" on a writable file reads as 2.
  if (!(st.st_mode & S_IWUSR)) attributes |= atrReadOnly;
  return attributes;
}

bool SetFileTimes(const std::string& fileName, TDateTime, TDateTime accessed, TDateTime written) {
  timespec times[2];
  auto fill = [](timespec& ts, TDateTime value) {
    // UTIME_OMIT leaves that time untouched, which is how -1 is honoured.
    if (value == -1) {
      ts.tv_sec = 0;
      ts.tv_nsec = UTIME_OMIT;
    } else {
      ts.tv_sec = static_cast<time_t>(UniversalFromLocal(value));
      ts.tv_nsec = 0;
    }
  };
  fill(times[0], accessed);
  fill(times[1], written);
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = ::futimens(fd, times) == 0;
  ::close(fd);
  return ok;
}

TDateTime FileWriteTime(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return 0;
  return LocalFromUniversal(st.st_mtime);
}

// Opens the file instead of only calling stat, so an unreadable file also gives -1.
int64_t FileSize(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  const int64_t size = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  ::close(fd);
  return size;
}

// One entry per getifaddrs record, so an interface may appear once per address family, and also
// with an empty address for a record that has no IP address. An empty list means the query failed.
std::vector<NetInterface> NetInterfaces() {
  std::vector<NetInterface> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    NetInterface entry;
    entry.name = it->ifa_name ? it->ifa_name : "";
    // Up needs both the administrative flag and a running link.
    entry.up = (it->ifa_flags & IFF_UP) && (it->ifa_flags & IFF_RUNNING);
    entry.loopback = it->ifa_flags & IFF_LOOPBACK;
    char text[INET6_ADDRSTRLEN] = {};
    if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET)
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
    else if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET6)
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr, text, sizeof text);
    entry.address = text;
    out.push_back(std::move(entry));
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace kestrum::upgrader
