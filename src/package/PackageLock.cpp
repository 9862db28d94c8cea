/*
 * Holds a lock taken on a file beside a package. Try does not wait: it gives nullopt when another
 * holder has the lock, and a lock with descriptor -1 on any other failure.
 */
#include "package/PackageLock.h"

#include <cerrno>

#include "platform/SystemFile.h"

namespace kestrum {

std::optional<PackageLock> PackageLock::Try(const std::filesystem::path& csv) {
  std::filesystem::path lockFile;
  const int fd = platform::TryLockBeside(csv, &lockFile);
  if (fd >= 0) return PackageLock(fd, lockFile);
  if (errno == EWOULDBLOCK) return std::nullopt;
  return PackageLock(-1, {});
}

PackageLock& PackageLock::operator=(PackageLock&& other) noexcept {
  if (this != &other) {
    // The lock this object holds is released before it takes over the other's, so that lock is not
    // left held.
    platform::UnlockBeside(fd_, lockFile_);
    fd_ = other.fd_;
    lockFile_ = std::move(other.lockFile_);
    other.fd_ = -1;
  }
  return *this;
}

PackageLock::~PackageLock() {
  platform::UnlockBeside(fd_, lockFile_);
}

}  // namespace kestrum
