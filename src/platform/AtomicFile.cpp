#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace kestrum::platform {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& target, int err) {
  throw std::runtime_error("Cannot create file \"" + target.string() + "\". " + std::strerror(err));
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::initializer_list<std::string_view> parts) {
  // O_EXCL with a fresh name rather than mkstemp: mkstemp's 0600 would make
  // a new file private, while it should get the usual umask-based mode.
  std::string tmpl;
  int fd = -1;
  std::random_device rd;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmpl = target.string() + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(rd());
    fd = ::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) Fail(target, errno);

  // Keep the permissions of the file we replace.
  bool ok = true;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  for (std::string_view part : parts) ok = ok && WriteAll(fd, part);
  ok = ok && ::fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmpl.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmpl.c_str());
    Fail(target, err);
  }
}

}  // namespace kestrum::platform
