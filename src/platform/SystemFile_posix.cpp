/*
 * Implements the SystemFile calls for Linux over POSIX and Linux system calls, handing back their
 * -1 and errno as they come. OpenFile, SyncFolder and the lock file are opened close-on-exec, so
 * programs we start inherit none of them. StatusOf turns a struct stat into a FileStatus for both
 * StatFile and StatPath. TryLockBeside and UnlockBeside are a pair: the first holds an flock on a
 * hidden file beside the target, and the second unlinks that file before closing, which is why the
 * first checks the name again after locking.
 */
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/SystemFile.h"

namespace kestrum::platform {

const char* const kPathSeparators = "/";

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(utf8); }

int OpenFile(const std::filesystem::path& path, int how, int mode) {
  int flags = O_CLOEXEC;
  // Read-write is tested first: kOpenReadWrite|kOpenCreate (6) gives O_RDWR|O_CREAT, and a bare
  // kOpenRead (0) gives O_RDONLY.
  flags |= (how & kOpenReadWrite) ? O_RDWR : (how & kOpenWrite) ? O_WRONLY : O_RDONLY;
  if (how & kOpenCreate) flags |= O_CREAT;
  if (how & kOpenExclusive) flags |= O_EXCL;
  if (how & kOpenTruncate) flags |= O_TRUNC;
  if (how & kOpenNoFollow) flags |= O_NOFOLLOW;
  // O_NOCTTY keeps a terminal found in a file's place from becoming our controlling terminal.
  if (how & kOpenNonBlock) flags |= O_NONBLOCK | O_NOCTTY;
  return ::open(path.c_str(), flags, mode);
}

int CloseFile(int fd) { return ::close(fd); }

int64_t ReadFileAt(int fd, void* into, size_t n, uint64_t offset) {
  return ::pread(fd, into, n, static_cast<off_t>(offset));
}

int64_t WriteFileAt(int fd, const void* from, size_t n, uint64_t offset) {
  return ::pwrite(fd, from, n, static_cast<off_t>(offset));
}

int SyncFile(int fd) { return ::fsync(fd); }

int SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = ::fsync(fd);
  // close may overwrite errno, so the caller still sees fsync's error.
  const int err = errno;
  ::close(fd);
  errno = err;
  return result;
}

const char* MapFile(int fd, size_t size) {
  // MAP_POPULATE reads every page in now; mmap refuses a size of 0 with EINVAL, so callers pass at
  // least one byte.
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  return map == MAP_FAILED ? nullptr : static_cast<const char*>(map);
}

void UnmapFile(const char* bytes, size_t size) { ::munmap(const_cast<char*>(bytes), size); }

namespace {
FileStatus StatusOf(const struct stat& st) {
  FileStatus status;
  status.regular = S_ISREG(st.st_mode);
  status.directory = S_ISDIR(st.st_mode);
  status.size = static_cast<uint64_t>(st.st_size);
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
  status.mode = st.st_mode & 07777;
  status.modified = st.st_mtime;
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  return status;
}
}  // namespace

int StatFile(int fd, FileStatus& status) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  status = StatusOf(st);
  return 0;
}

bool IsMadeUpFile(int fd) {
  struct statfs fs {};
  // A failed fstatfs also counts as made up, so the caller does not trust the size.
  return ::fstatfs(fd, &fs) != 0 || fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

void MakeBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

int StatPath(const std::filesystem::path& path, FileStatus& status) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  status = StatusOf(st);
  return 0;
}

bool CanChange(const std::filesystem::path& path) {
  std::error_code ec;
  // A folder needs write and search rights to add or remove entries; access checks them for the
  // real user id.
  const int how = std::filesystem::is_directory(path, ec) ? W_OK | X_OK : R_OK | W_OK;
  return ::access(path.c_str(), how) == 0;
}

int MakePrivateFolder(const std::filesystem::path& folder) {
  // Hands back errno itself, not -1: EEXIST when the folder is already there.
  return ::mkdir(folder.c_str(), 0700) == 0 ? 0 : errno;
}

std::filesystem::path RuntimeFolder() {
  std::filesystem::path folder;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
    folder = std::filesystem::path(run) / "kestrum";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    // An empty or relative TMPDIR falls back too: with neither variable set and uid 1000 this is
    // /tmp/kestrum-1000.
    folder = std::filesystem::path(tmp && *tmp == '/' ? tmp : "/tmp") / ("kestrum-" + std::to_string(::getuid()));
  }
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

int TryLockFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }

std::filesystem::path UserDataFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
  const char* home = std::getenv("HOME");
  // Without HOME the data land under /tmp/.local/share.
  return std::filesystem::path(home ? home : "/tmp") / ".local" / "share";
}

std::filesystem::path ProgramFile() {
  std::error_code ec;
  // The error stays in ec, so failure gives an empty path.
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

std::filesystem::path UserConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return xdg;
  const char* home = std::getenv("HOME");
  // An empty or missing HOME falls to the password entry, then to "/".
  if (!home || !*home) {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw && pw->pw_dir ? pw->pw_dir : "/";
  }
  return std::filesystem::path(home) / ".config";
}

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // EEXIST when the target exists; EINVAL on a file system that lacks RENAME_NOREPLACE.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int RenameReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Atomic on one file system; EXDEV across two.
  return ::rename(from.c_str(), to.c_str());
}

std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder, std::error_code& ec) {
  std::vector<std::filesystem::path> entries;
  // The loop stops at the first error, keeping the entries read so far, with ec set.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  return entries;
}

bool IsLink(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::filesystem::path FinalPath(const std::filesystem::path& path) {
  // Passing nullptr makes realpath allocate the result, hence the free below.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::filesystem::path final(resolved);
  std::free(resolved);
  return final;
}

std::filesystem::path FinalPathOf(int fd) {
  std::error_code ec;
  std::filesystem::path final = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  // A file removed since it was opened, or no /proc: nothing to tell.
  if (ec || final.empty() || final.native().front() != '/' || final.native().ends_with(" (deleted)")) return {};
  return final;
}

// An open file never stops a rename over its name here.
int CheckReplaceable(const std::filesystem::path&) { return 0; }

int RemoveFileName(const std::filesystem::path& file) { return ::unlink(file.c_str()); }

int SetFileMode(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); }

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  ::localtime_r(&t, &out);
  return out;
}

std::tm UtcTime(std::time_t t) {
  std::tm out{};
  ::gmtime_r(&t, &out);
  return out;
}

long CurrentProcessId() { return static_cast<long>(::getpid()); }

// Signal 0 only probes: EPERM means the process lives under another user, so it is not gone.
bool ProcessGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

int TryLockBeside(const std::filesystem::path& file, std::filesystem::path* lockFile) {
  // The folder as it really is, so a link to the file or to its folder
  // leads to the same lock file.
  std::error_code ec;
  // weakly_canonical resolves the part that exists, so the file itself need not exist yet.
  std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
  if (ec) real = std::filesystem::absolute(file, ec).lexically_normal();
  // For /home/u/pkg.km this names /home/u/.pkg.km.kestrum-lock.
  const std::filesystem::path lock = real.parent_path() / ("." + real.filename().string() + ".kestrum-lock");
  if (lockFile) *lockFile = lock;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Readable by all who may change the package: a lock taken by another
    // user (sudo, su) is met, not mistaken for one that cannot be made.
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    // A lock file made by another user at 0644 still opens read-only, and flock works on that
    // descriptor.
    if (fd < 0 && errno == EACCES) fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    // EWOULDBLOCK here is the lock held by someone else.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    // The holder before us removes the file as it lets go: a lock on a file
    // no longer under that name is no lock, so take the one there now.
    struct stat held {
    }, named{};
    // If the name now leads to another inode, the file we locked was unlinked by its holder, so we
    // retry.
    if (::fstat(fd, &held) == 0 && ::lstat(lock.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return fd;
    ::close(fd);
  }
  // Only reached after 100 rounds of that race; EAGAIN equals EWOULDBLOCK on Linux, so callers
  // read it as held.
  errno = EAGAIN;
  return -1;
}

void UnlockBeside(int fd, const std::filesystem::path& lockFile) {
  // Without a descriptor there is nothing held, so the lock file is left alone.
  if (fd < 0) return;
  // Removed while still held, so nobody locks a name that is about to go.
  ::unlink(lockFile.c_str());
  ::close(fd);
}


}  // namespace kestrum::platform
