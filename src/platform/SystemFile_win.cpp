#include <fcntl.h>
#include <io.h>
#include <shlobj.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>

#include "platform/SystemFile.h"

namespace kestrum::platform {

const char* const kPathSeparators = "\\/";

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}


namespace {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    // Another program has the file open in a way that keeps us out.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

int FailWith(DWORD error) {
  errno = ErrnoOf(error);
  return -1;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

int OpenFile(const std::filesystem::path& path, int how, int mode) {
  // A link at the end of the name is opened as the link itself (reparse
  // point) and then refused, as O_NOFOLLOW refuses it.
  const DWORD access =
      (how & kOpenReadWrite) ? GENERIC_READ | GENERIC_WRITE : (how & kOpenWrite) ? GENERIC_WRITE : GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if ((how & kOpenCreate) && (how & kOpenExclusive))
    disposition = CREATE_NEW;
  else if ((how & kOpenCreate) && (how & kOpenTruncate))
    disposition = CREATE_ALWAYS;
  else if (how & kOpenCreate)
    disposition = OPEN_ALWAYS;
  else if (how & kOpenTruncate)
    disposition = TRUNCATE_EXISTING;
  DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  if (how & kOpenNoFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  if ((how & kOpenCreate) && !(mode & 0200)) flags = (flags & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY;
  // Shared for delete too, so a file we read can still be renamed over.
  HANDLE h = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailWith(::GetLastError());
  if (how & kOpenNoFollow) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      ::CloseHandle(h);
      errno = ELOOP;
      return -1;
    }
  }
  const int crt = (how & kOpenReadWrite) ? _O_RDWR : (how & kOpenWrite) ? _O_WRONLY : _O_RDONLY;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), crt | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    ::CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

int CloseFile(int fd) { return ::_close(fd); }

int64_t ReadFileAt(int fd, void* into, size_t n, uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD done = 0;
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!::ReadFile(HandleOf(fd), into, want, &done, &at)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    return FailWith(error);
  }
  return done;
}

int64_t WriteFileAt(int fd, const void* from, size_t n, uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD done = 0;
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!::WriteFile(HandleOf(fd), from, want, &done, &at)) return FailWith(::GetLastError());
  return done;
}

int SyncFile(int fd) { return ::FlushFileBuffers(HandleOf(fd)) ? 0 : FailWith(::GetLastError()); }

// NTFS journals its folder entries; MoveFileEx's write-through does the rest.
int SyncFolder(const std::filesystem::path&) { return 0; }

const char* MapFile(int fd, size_t size) {
  HANDLE mapping = ::CreateFileMappingW(HandleOf(fd), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    FailWith(::GetLastError());
    return nullptr;
  }
  void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  const DWORD error = ::GetLastError();
  ::CloseHandle(mapping);  // the view keeps the mapping alive
  if (!view) FailWith(error);
  return static_cast<const char*>(view);
}

void UnmapFile(const char* bytes, size_t) { ::UnmapViewOfFile(bytes); }

namespace {
int StatHandle(HANDLE h, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return FailWith(::GetLastError());
  status.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.regular = !status.directory && ::GetFileType(h) == FILE_TYPE_DISK;
  status.size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  status.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // 100-ns steps since 1601 to seconds since 1970.
  const uint64_t ticks = uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 | info.ftLastWriteTime.dwLowDateTime;
  status.modified = static_cast<std::time_t>(ticks / 10000000 - 11644473600ULL);
  status.device = info.dwVolumeSerialNumber;
  status.inode = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  return 0;
}
}  // namespace

int StatFile(int fd, FileStatus& status) { return StatHandle(HandleOf(fd), status); }

bool IsMadeUpFile(int) { return false; }

void MakeBlocking(int) {}

int StatPath(const std::filesystem::path& path, FileStatus& status) {
  HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailWith(::GetLastError());
  const int result = StatHandle(h, status);
  ::CloseHandle(h);
  return result;
}

// By trying: the read-only flag that _waccess reads means nothing for a
// folder, and what decides (the folder's rights, as under C:\Program Files)
// shows only when a file is made there.
bool CanChange(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
  }
  static std::atomic<unsigned> serial{0};
  std::filesystem::path probe = path;
  probe /= L".kestrum-write-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
  HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

// A new folder inherits the rights of the user's profile, which are the
// user's own.
int MakePrivateFolder(const std::filesystem::path& folder) {
  if (::CreateDirectoryW(folder.c_str(), nullptr)) return 0;
  FailWith(::GetLastError());
  return errno;
}

namespace {
std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}
}  // namespace

std::filesystem::path UserConfigFolder() { return KnownFolder(FOLDERID_RoamingAppData); }

std::filesystem::path UserDataFolder() { return KnownFolder(FOLDERID_LocalAppData); }

// The user's own temporary folder, which only the user may enter.
std::filesystem::path RuntimeFolder() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / "kestrum";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

int TryLockFile(int fd) {
  OVERLAPPED whole{};
  if (::LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
    return 0;
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return FailWith(error);
}

std::filesystem::path ProgramFile() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) return name.substr(0, n);
    name.resize(name.size() * 2);
  }
}

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : FailWith(::GetLastError());
}

std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder, std::error_code& ec) {
  // The "\\?\" form reaches past 260 characters; it takes only a whole
  // path with the system's separator.
  std::wstring pattern = std::filesystem::absolute(folder, ec).make_preferred().wstring();
  std::vector<std::filesystem::path> entries;
  if (ec) return entries;
  if (pattern.rfind(L"\\\\?\\", 0) != 0)
    pattern = pattern.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + pattern.substr(2) : L"\\\\?\\" + pattern;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    FailWith(::GetLastError());
    ec = std::error_code(errno, std::generic_category());
    return entries;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back(folder / name);
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return entries;
}

bool IsLink(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

namespace {
// The handle's final path, "\\?\C:\x" as "C:\x" and "\\?\UNC\server\share" as
// "\\server\share"; empty when the system tells none (Wine past 260 characters).
std::wstring FinalPathOfHandle(HANDLE h) {
  std::wstring final(32768, L'\0');  // the longest path there is: Wine never says how much it needs
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < final.size()) {
      final.resize(n);
      break;
    }
    final.resize(n + 1);
  }
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
    final = L"\\\\" + final.substr(8);
  else if (final.rfind(L"\\\\?\\", 0) == 0)
    final = final.substr(4);
  return final;
}
}  // namespace

std::filesystem::path FinalPath(const std::filesystem::path& path) {
  HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::wstring final = FinalPathOfHandle(h);
  ::CloseHandle(h);
  if (final.empty()) {
    // The whole name then, without its links followed.
    std::error_code ec;
    final = std::filesystem::absolute(path, ec).make_preferred().wstring();
  }
  return final;
}

std::filesystem::path FinalPathOf(int fd) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return {};
  return FinalPathOfHandle(h);
}

namespace {
// Opened for deletion, as a replace opens it: ERROR_SUCCESS, or why not
// (ERROR_SHARING_VIOLATION: another program holds it without delete sharing).
DWORD OpenForReplace(const std::filesystem::path& file) {
  HANDLE h = ::CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
  ::CloseHandle(h);
  return ERROR_SUCCESS;
}
}  // namespace

int RenameReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // A target held open without delete sharing makes the replace fail as
  // "access denied" (or as a sharing violation). A scanner or the indexer
  // lets go within a moment; a spreadsheet does not, and then we give up
  // after about two seconds and say that it is held.
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && OpenForReplace(to) == ERROR_SHARING_VIOLATION) error = ERROR_SHARING_VIOLATION;
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) || attempt == 20) return FailWith(error);
    ::Sleep(100);
  }
}

int CheckReplaceable(const std::filesystem::path& file) {
  const DWORD error = OpenForReplace(file);
  if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
  return FailWith(error);
}

int RemoveFileName(const std::filesystem::path& file) {
  static std::atomic<unsigned> serial{0};
  std::filesystem::path aside = file;
  aside += L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) + L".removed";
  // Deleting an open file only marks it: the moved-aside name goes when the
  // last handle closes, at the latest when the process ends.
  if (::MoveFileExW(file.c_str(), aside.c_str(), 0)) {
    ::DeleteFileW(aside.c_str());
    return 0;
  }
  return ::DeleteFileW(file.c_str()) ? 0 : FailWith(::GetLastError());
}

// Windows has no permission bits; a read-only source stays writable here, as
// the file we write is ours.
int SetFileMode(int, unsigned) { return 0; }

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  ::localtime_s(&out, &t);
  return out;
}

std::tm UtcTime(std::time_t t) {
  std::tm out{};
  ::gmtime_s(&out, &t);
  return out;
}

long CurrentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

bool ProcessGone(long pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return ended;
}

int TryLockBeside(const std::filesystem::path& file, std::filesystem::path* lockFile) {
  // The file's final path: its folder as it really is (links, junctions,
  // a mapped drive), its long name in the case it is stored in. Every
  // spelling of the package then names the same lock file.
  const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE h = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailWith(::GetLastError());
  std::wstring finalPath(1024, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, finalPath.data(), static_cast<DWORD>(finalPath.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(h);
      return FailWith(error);
    }
    if (n < finalPath.size()) {
      finalPath.resize(n);
      break;
    }
    finalPath.resize(n + 1);
  }
  ::CloseHandle(h);
  const std::filesystem::path real(finalPath);
  const std::filesystem::path lock = real.parent_path() / (L"." + real.filename().wstring() + L".kestrum-lock");
  if (lockFile) *lockFile = lock;
  // Shared with nobody and gone with its last handle: a second open is the
  // lock met, and a holder that ends, however it ends, leaves nothing.
  HANDLE l = INVALID_HANDLE_VALUE;
  for (int attempt = 0;; ++attempt) {
    l = ::CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (l != INVALID_HANDLE_VALUE) break;
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      errno = EWOULDBLOCK;
      return -1;
    }
    // Denied is also what the last holder's file says while it is being
    // deleted: that passes in a moment. A folder we may not write has no
    // lock file to be denied.
    if (error != ERROR_ACCESS_DENIED || ::GetFileAttributesW(lock.c_str()) == INVALID_FILE_ATTRIBUTES)
      return FailWith(error);
    if (attempt == 10) {
      errno = EWOULDBLOCK;
      return -1;
    }
    ::Sleep(20);
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(l), _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    ::CloseHandle(l);
    errno = EMFILE;
  }
  return fd;
}

void UnlockBeside(int fd, const std::filesystem::path&) {
  // The file goes with the handle.
  if (fd >= 0) ::_close(fd);
}

}  // namespace kestrum::platform
