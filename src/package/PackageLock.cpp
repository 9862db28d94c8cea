#include "package/PackageLock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/SystemFile.h"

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

std::filesystem::path PackageLockFolder() { return platform::RuntimeFolder(); }

std::optional<PackageLock> PackageLock::Try(const std::filesystem::path& csv) {
  std::error_code ec;
  // Two names of one file (a link, "./") share one lock.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(csv, ec);
  if (ec) canonical = std::filesystem::absolute(csv, ec).lexically_normal();
  const std::filesystem::path folder = PackageLockFolder();
  const int fd = platform::OpenFile(folder / HashName(canonical.string()),
                                    platform::kOpenReadWrite | platform::kOpenCreate | platform::kOpenNoFollow, 0600);
  if (fd < 0) return PackageLock(-1);
  if (platform::TryLockFile(fd) != 0) {
    const bool held = errno == EWOULDBLOCK;
    platform::CloseFile(fd);
    if (held) return std::nullopt;
    return PackageLock(-1);
  }
  return PackageLock(fd);
}

PackageLock& PackageLock::operator=(PackageLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) platform::CloseFile(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

PackageLock::~PackageLock() {
  if (fd_ >= 0) platform::CloseFile(fd_);  // closing lets the lock go
}

}  // namespace kestrum
