#pragma once
// One move or repair at a time per package, across programs, sessions and
// users: the wizard and the command line take this lock for as long as they
// work on a package, so a second one on the same file (another window, a
// script, another login) is refused rather than both writing the package and
// its report. The lock lies beside the package (see platform::TryLockBeside),
// so every spelling of its path meets it.

#include <filesystem>
#include <optional>

namespace kestrum {

class PackageLock {
 public:
  // The lock of the package, or nullopt when another holder has it. A lock
  // that cannot be set up at all (no folder for it) is not taken and not
  // refused: the move goes on as it did before there was one.
  static std::optional<PackageLock> Try(const std::filesystem::path& csv);

  PackageLock(PackageLock&& other) noexcept : fd_(other.fd_), lockFile_(std::move(other.lockFile_)) { other.fd_ = -1; }
  PackageLock& operator=(PackageLock&& other) noexcept;
  PackageLock(const PackageLock&) = delete;
  ~PackageLock();

 private:
  PackageLock(int fd, std::filesystem::path lockFile) : fd_(fd), lockFile_(std::move(lockFile)) {}
  int fd_ = -1;
  std::filesystem::path lockFile_;
};

}  // namespace kestrum
