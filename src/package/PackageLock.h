#pragma once
// One move or repair at a time per package, across programs: the wizard and
// the command line take this lock for as long as they work on a package, so
// a second one on the same file (another window, a script) is refused rather
// than both writing the package and its report.

#include <filesystem>
#include <optional>

namespace kestrum {

class PackageLock {
 public:
  // The lock of the package, or nullopt when another holder has it. A lock
  // that cannot be set up at all (no folder for it) is not taken and not
  // refused: the move goes on as it did before there was one.
  static std::optional<PackageLock> Try(const std::filesystem::path& csv);

  PackageLock(PackageLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  PackageLock& operator=(PackageLock&& other) noexcept;
  PackageLock(const PackageLock&) = delete;
  ~PackageLock();

 private:
  explicit PackageLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Where the locks lie: $XDG_RUNTIME_DIR/kestrum, else a folder of the user's
// own in the temporary folder.
std::filesystem::path PackageLockFolder();

}  // namespace kestrum
