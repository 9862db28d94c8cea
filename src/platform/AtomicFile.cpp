#include "platform/AtomicFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string_view>

#include "platform/FailureText.h"
#include "platform/SystemFile.h"

namespace kestrum::platform {

namespace {

// Behind the target's name; distinctive enough that no file of the user's
// is ever taken for one of ours.
constexpr std::string_view kTempMark = ".kestrum-partial-";

// "<pid>_<n>", optionally followed by "." and whatever a library that writes
// through our file adds; the writer's pid, or 0 when the text is not ours.
long WriterOf(std::string_view rest) {
  const size_t underscore = rest.find('_');
  if (underscore == 0 || underscore == std::string_view::npos) return 0;
  const size_t end = std::min(rest.find('.'), rest.size());
  if (end == underscore + 1) return 0;
  if (rest.substr(0, end).find_first_not_of("0123456789_") != std::string_view::npos) return 0;
  return std::strtol(std::string(rest.substr(0, underscore)).c_str(), nullptr, 10);
}

[[noreturn]] void CannotCreate(const std::filesystem::path& target, int err) {
  throw FailureError(FileFailureKind(err), "Cannot create file \"" + target.string() + "\". " + std::strerror(err));
}

// A process killed while writing leaves its temporary file behind; the next
// writer of the same target removes those whose writer is gone.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string prefix = target.filename().string() + std::string(kTempMark);
  std::error_code ec;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  for (const std::filesystem::path& entry : FolderEntries(folder, ec)) {
    const std::string name = entry.filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const long pid = WriterOf(std::string_view(name).substr(prefix.size()));
    if (pid > 0 && ProcessGone(pid)) {
      std::error_code ignored;
      std::filesystem::remove(entry, ignored);
    }
  }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target) : target_(std::move(target)) {
  // Through a link to the file it names: renaming over the link would leave
  // that file as it was and turn the link into a copy.
  std::error_code ec;
  if (std::filesystem::is_symlink(target_, ec)) {
    const auto resolved = std::filesystem::weakly_canonical(target_, ec);
    if (!ec) target_ = resolved;
  }
  TemporaryFile temporary = CreateTemporaryBeside(target_);
  temp_ = temporary.path.string();
  fd_ = temporary.fd;
  // Keep the permissions of the file we replace.
  const std::filesystem::file_status st = std::filesystem::status(target_, ec);
  if (!ec && std::filesystem::exists(st) &&
      SetFileMode(fd_, static_cast<unsigned>(st.permissions() & std::filesystem::perms::mask)) != 0)
    Fail(errno);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) CloseFile(fd_);
  std::error_code ignored;
  if (!temp_.empty()) std::filesystem::remove(PathFromUtf8(temp_), ignored);
}

void AtomicFileWriter::Fail(int err) {
  Fail(err, target_);
}

void AtomicFileWriter::Fail(int err, const std::filesystem::path& about) {
  if (fd_ >= 0) CloseFile(fd_);
  fd_ = -1;
  std::error_code ignored;
  if (!temp_.empty()) std::filesystem::remove(PathFromUtf8(temp_), ignored);
  temp_.clear();
  CannotCreate(about, err);
}

void AtomicFileWriter::Write(std::string_view data) {
  if (fd_ < 0) throw std::logic_error("write after commit");
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// On disk and closed before any rename, so a crash never leaves a
// half-written file under the real name.
void AtomicFileWriter::Seal() {
  if (temp_.empty()) throw std::logic_error("commit twice");
  if (fd_ < 0) return;  // sealed by a commit that found the name taken
  if (SyncFile(fd_) != 0) Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (CloseFile(fd) != 0) Fail(errno);
}

void AtomicFileWriter::Commit() {
  Seal();
  if (RenameReplace(PathFromUtf8(temp_), target_) != 0) Fail(errno);
  temp_.clear();
}

bool AtomicFileWriter::CommitNoReplace(const std::filesystem::path& name) {
  Seal();
  if (RenameNoReplace(PathFromUtf8(temp_), name) != 0) {
    if (errno == EEXIST) return false;
    Fail(errno, name);
  }
  temp_.clear();
  return true;
}

std::filesystem::path AtomicFileWriter::TemporaryPath() const {
  return PathFromUtf8(temp_);
}

TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target) {
  RemoveStaleTemporaries(target);
  // O_EXCL with a fresh name rather than mkstemp: mkstemp's 0600 would make
  // a new file private, while it should get the usual umask-based mode.
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    TemporaryFile t;
    t.path = std::filesystem::path(target) +=
             std::string(kTempMark) + std::to_string(CurrentProcessId()) + "_" + std::to_string(rd());
    t.fd = OpenFile(t.path, kOpenWrite | kOpenCreate | kOpenExclusive, 0666);
    if (t.fd >= 0) return t;
    if (errno != EEXIST) CannotCreate(target, errno);
  }
  CannotCreate(target, EEXIST);
}

bool IsTemporaryName(std::string_view fileName) {
  const size_t mark = fileName.rfind(kTempMark);
  return mark != std::string_view::npos && mark > 0 && WriterOf(fileName.substr(mark + kTempMark.size())) > 0;
}

void RemoveStaleTemporariesIn(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t mark = name.rfind(kTempMark);
    if (mark == std::string::npos || mark == 0) continue;
    const long pid = WriterOf(std::string_view(name).substr(mark + kTempMark.size()));
    if (pid > 0 && ProcessGone(pid)) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

void WriteFileAtomically(const std::filesystem::path& target, std::initializer_list<std::string_view> parts) {
  AtomicFileWriter writer(target);
  for (std::string_view part : parts) writer.Write(part);
  writer.Commit();
}

std::optional<std::string> ReplaceProblem(const std::filesystem::path& target) {
  try {
    AtomicFileWriter probe(target);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  // A folder we may write in still does not let us replace a file that
  // another program holds open (a spreadsheet showing the package).
  if (CheckReplaceable(target) != 0) {
    const int err = errno;
    return std::string(
        FailureError(FileFailureKind(err), "Cannot replace file \"" + target.string() + "\". " + std::strerror(err))
            .what());
  }
  return std::nullopt;
}

}  // namespace kestrum::platform
