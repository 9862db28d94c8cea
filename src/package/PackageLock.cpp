#include "package/PackageLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestrum {

namespace {

// FNV-1a: the same name for the same package in every program and build.
std::string HashName(const std::string& path) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : path) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  char name[40];
  std::snprintf(name, sizeof name, "move-%016llx.lock", static_cast<unsigned long long>(h));
  return name;
}

}  // namespace

std::filesystem::path PackageLockFolder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
    return std::filesystem::path(run) / "kestrum";
  const char* tmp = std::getenv("TMPDIR");
  return std::filesystem::path(tmp && *tmp == '/' ? tmp : "/tmp") / ("kestrum-" + std::to_string(::getuid()));
}

std::optional<PackageLock> PackageLock::Try(const std::filesystem::path& csv) {
  std::error_code ec;
  // Two names of one file (a link, "./") share one lock.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(csv, ec);
  if (ec) canonical = std::filesystem::absolute(csv, ec).lexically_normal();
  const std::filesystem::path folder = PackageLockFolder();
  ::mkdir(folder.c_str(), 0700);
  const int fd =
      ::open((folder / HashName(canonical.string())).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return PackageLock(-1);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    if (held) return std::nullopt;
    return PackageLock(-1);
  }
  return PackageLock(fd);
}

PackageLock& PackageLock::operator=(PackageLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

PackageLock::~PackageLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

}  // namespace kestrum
