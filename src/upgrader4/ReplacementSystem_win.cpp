#include <windows.h>
// After windows.h, which it needs.
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "upgrader4/Replacement.h"
#include "upgrader4/ReplacementSystem.h"
#include "upgrader4/WindowsText.h"

namespace kestrum::replacement {

// The running program's file can be renamed but not deleted: it stays aside
// under this name until the next start removes it.
const std::string_view kOldSuffix = ".old";

}  // namespace kestrum::replacement

namespace kestrum::replacement::sys {

std::wstring WideText(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::wstring Wide(std::string_view utf8) {
  std::wstring wide = WideText(utf8);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string ErrorText(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n > 0 && text ? std::wstring(text, n) : std::wstring();
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  const std::string utf8 = Utf8(message);
  return (utf8.empty() ? std::string("error") : utf8) + " (" + std::to_string(error) + ")";
}

std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

namespace {

HANDLE Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  return ::CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// A lock on one byte of the lock file.
bool LockByte(HANDLE h, DWORD offset, bool wait) {
  OVERLAPPED at{};
  at.Offset = offset;
  return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY), 0, 1, 0, &at) != 0;
}

void UnlockByte(HANDLE h, DWORD offset) {
  OVERLAPPED at{};
  at.Offset = offset;
  ::UnlockFileEx(h, 0, 1, 0, &at);
}

// Byte 0 is the upgrade lock. Byte 1 is held by a replacement program taking
// the lock over from the program that started it: Windows ends a process's
// locks with the process, so the lock cannot simply be inherited, and while
// the hand-over waits for the program to end nobody else may step in.
constexpr DWORD kLockByte = 0;
constexpr DWORD kHandOverByte = 1;

int AsDescriptor(HANDLE h) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

bool IsAbsolutePath(std::string_view path) {
  const auto slash = [](char c) { return c == '/' || c == '\\'; };
  if (path.size() >= 3 && path[1] == ':' && slash(path[2]))
    return (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return path.size() >= 3 && slash(path[0]) && slash(path[1]);
}

bool SamePath(std::string_view a, std::string_view b) {
  const std::wstring wa = Wide(a), wb = Wide(b);
  return ::CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

std::string LastErrorText() {
  return ErrorText(::GetLastError());
}

bool LastErrorWasMissing() {
  const DWORD e = ::GetLastError();
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  const HANDLE h = Open(path, GENERIC_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return false;
  out.clear();
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD e = ::GetLastError();
      ::CloseHandle(h);
      ::SetLastError(e);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, n);
  }
  ::CloseHandle(h);
  return true;
}

std::string WriteDurably(const std::string& temporary, const std::string& target, std::string_view text) {
  const HANDLE h =
      ::CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "cannot write " + temporary + ": " + LastErrorText();
  DWORD written = 0;
  bool ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size() &&
            ::FlushFileBuffers(h);
  const DWORD e = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) {
    ::DeleteFileW(Wide(temporary).c_str());
    return "cannot write " + temporary + ": " + ErrorText(e);
  }
  // Write-through: the rename is on the disk when the call returns.
  if (!::MoveFileExW(Wide(temporary).c_str(), Wide(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const std::string why = LastErrorText();
    ::DeleteFileW(Wide(temporary).c_str());
    return "cannot rename " + temporary + " to " + target + ": " + why;
  }
  return {};
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (::DeleteFileW(wide.c_str())) return true;
  DWORD e = ::GetLastError();
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
  // Unlike unlink, Windows refuses a read-only file.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (e == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      ::SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    if (::DeleteFileW(wide.c_str())) return true;
    e = ::GetLastError();
    ::SetFileAttributesW(wide.c_str(), attributes);
  }
  ::SetLastError(e);
  return false;
}

bool Rename(const std::string& from, const std::string& to) {
  return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::vector<Entry> FolderEntries(const std::string& folder) {
  std::vector<Entry> entries;
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  WIN32_FIND_DATAW found{};
  const HANDLE h = ::FindFirstFileW(Wide(pattern + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return entries;
  do {
    Entry e{Utf8(found.cFileName)};
    if (e.name == "." || e.name == "..") continue;
    const DWORD a = found.dwFileAttributes;
    e.directory = (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
    e.regular = !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    entries.push_back(std::move(e));
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return entries;
}

InputFile::InputFile(const std::string& path) {
  // A link at the end of the name is opened as the link itself, and refused.
  const HANDLE h = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN);
  if (h == INVALID_HANDLE_VALUE) return;
  handle_ = reinterpret_cast<intptr_t>(h);
  BY_HANDLE_FILE_INFORMATION info{};
  ok_ = ::GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  size_ = ok_ ? (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow : 0;
}

InputFile::~InputFile() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

int64_t InputFile::Read(char* into, size_t n) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), into, want, &got, nullptr)) return -1;
  return got;
}

void ReadyToReplace(const std::string& download, const std::string&, bool) {
  // The download was hidden and temporary while it was written.
  ::SetFileAttributesW(Wide(download).c_str(), FILE_ATTRIBUTE_ARCHIVE);
}

void ReadyAsSetup(const std::string& path) {
  ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
}

long CurrentProcessId() {
  return static_cast<long>(::GetCurrentProcessId());
}

namespace {

uint64_t StartTime(HANDLE process) {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
  return uint64_t{created.dwHighDateTime} << 32 | created.dwLowDateTime;
}

// The process to wait for: the handle the program handed down (while we
// hold it, no other process gets the program's id); without one, the id
// opened, unless what has that id now started after us, which the program
// that started us cannot have. nullptr when there is nothing to wait for.
HANDLE ProcessToWaitFor(long pid) {
  if (const char* text = std::getenv(kWaitHandleVariable)) {
    const auto handed = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(text, nullptr, 10)));
    DWORD flags = 0;
    if (handed && ::GetHandleInformation(handed, &flags) && ::WaitForSingleObject(handed, 0) != WAIT_FAILED)
      return handed;
  }
  if (pid <= 0) return nullptr;
  const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process && StartTime(process) > StartTime(::GetCurrentProcess())) {
    ::CloseHandle(process);
    return nullptr;
  }
  return process;  // none: the process is gone already
}

}  // namespace

void WaitForRelease(const std::string& programPath, long waitFor) {
  // A thread of its own at the lowest priority; the programs we start later
  // do not inherit it.
  std::thread waiter([&programPath, waitFor] {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    // The program closes within seconds of starting us; a bound all the same,
    // so no process can keep the upgrade lock for as long as it runs.
    if (const HANDLE process = ProcessToWaitFor(waitFor)) {
      if (::WaitForSingleObject(process, 60000) == WAIT_TIMEOUT)
        std::fprintf(stderr, "upgrader4: process %ld has not ended within a minute; going on\n", waitFor);
      ::CloseHandle(process);
    }
    if (programPath.empty()) return;
    // The program's file can stay in use a moment after its process ended
    // (a scanner, the loader); only that frees itself, so only that is waited for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const HANDLE h = ::CreateFileW(Wide(programPath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        break;
      }
      if (::GetLastError() != ERROR_SHARING_VIOLATION || std::chrono::steady_clock::now() > until) break;
      ::Sleep(1);
    }
  });
  waiter.join();
}

bool StartProgram(const std::string& program, const std::string& argument, bool detached, intptr_t* child,
                  std::string* error) {
  const std::wstring file = Wide(program);
  std::wstring commandLine = Quoted(file);
  // No argument at all when there is none to give.
  if (!argument.empty()) commandLine += L" " + Quoted(WideText(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // A detached program is out of our console's Ctrl-C. A program file moved
  // into place a moment ago can be refused for a while (a scanner holding
  // it; Wine now and then): a few tries before giving up.
  for (int attempt = 0;; ++attempt) {
    if (::CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                         detached ? CREATE_NEW_PROCESS_GROUP : 0, nullptr, nullptr, &startup, &started))
      break;
    const DWORD failure = ::GetLastError();
    if (attempt == 4 || failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) {
      ::SetLastError(failure);
      *error = "cannot start " + program + ": " + LastErrorText();
      return false;
    }
    ::Sleep(200);
  }
  ::CloseHandle(started.hThread);
  if (detached || !child)
    ::CloseHandle(started.hProcess);
  else
    *child = reinterpret_cast<intptr_t>(started.hProcess);
  return true;
}

void WaitForChild(intptr_t child) {
  const auto process = reinterpret_cast<HANDLE>(child);
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
}

std::string PrivateTempFolder(std::string* error) {
  // The user's own temporary folder, which only the user may enter.
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  std::string folder = n > 0 && n <= MAX_PATH ? Utf8(std::wstring_view(temp, n)) : std::string();
  if (folder.empty()) {
    if (error) *error = "the temporary folder is not known";
    return {};
  }
  if (folder.back() != '/') folder += '/';
  folder += "kestrum-upgrade/";
  const std::string path = folder.substr(0, folder.size() - 1);
  const auto refuse = [&](const std::string& why) {
    if (error) *error = "the private folder " + path + " " + why;
    return std::string();
  };
  if (!::CreateDirectoryW(Wide(path).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    return refuse("cannot be created: " + LastErrorText());
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return refuse("cannot be examined: " + LastErrorText());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return refuse("is not a directory (a link or a file is in its place)");
  return folder;
}

std::string UpgradeLockPath(const std::string& appFolder) {
  std::string path = appFolder;
  if (path.back() != '/' && path.back() != '\\') path += '\\';
  return path + "kestrum-upgrade.lock";
}

int LockFile(const std::string& path, bool wait, bool* busy) {
  const HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) return -1;
  for (;;) {
    if (!LockByte(h, kLockByte, wait)) {
      const DWORD e = ::GetLastError();
      if (busy) *busy = e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING;
      ::CloseHandle(h);
      return -1;
    }
    // A hand-over in progress: the lock is about to be the replacement program's.
    if (LockByte(h, kHandOverByte, false)) {
      UnlockByte(h, kHandOverByte);
      break;
    }
    UnlockByte(h, kLockByte);
    if (!wait) {
      if (busy) *busy = true;
      ::CloseHandle(h);
      return -1;
    }
    ::Sleep(10);
  }
  return AsDescriptor(h);
}

void UnlockFile(int lock) {
  // Closing the handle ends its locks.
  if (lock >= 0) ::_close(lock);
}

bool ShareLockWithChild(int lock, bool) {
  // Nothing to inherit: the replacement program takes the lock over itself.
  return lock >= 0;
}

bool LockHandedOver(int lock) {
  if (lock < 0) return true;
  const HANDLE h = HandleOf(lock);
  if (!LockByte(h, kHandOverByte, false)) return true;
  UnlockByte(h, kHandOverByte);
  return false;
}

int TakeHandedLock(const std::string& path) {
  const char* text = std::getenv(kLockFdVariable);
  const bool handed = text && *text;
  if (handed) ::_putenv((std::string(kLockFdVariable) + "=").c_str());
  if (!handed || path.empty()) return -1;
  const HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) return -1;
  // The hand-over byte first, so nobody takes the lock between the
  // program's end and us; then the lock itself, free once the program ends.
  if (!LockByte(h, kHandOverByte, true) || !LockByte(h, kLockByte, true)) {
    ::CloseHandle(h);
    return -1;
  }
  return AsDescriptor(h);
}

namespace {

constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KestrumMover";

// "3.0.5" from the program's version resource; "" without one.
std::wstring ProgramVersion(const std::wstring& program) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> info(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!::GetFileVersionInfoW(program.c_str(), 0, size, info.data()) ||
      !::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
    return {};
  std::wstring version = std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"." +
                         std::to_wstring(LOWORD(fixed->dwProductVersionMS)) + L"." +
                         std::to_wstring(HIWORD(fixed->dwProductVersionLS));
  if (LOWORD(fixed->dwProductVersionLS) != 0) version += L"." + std::to_wstring(LOWORD(fixed->dwProductVersionLS));
  return version;
}

std::wstring WithoutEndSeparator(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

}  // namespace

void RecordUpgrade(const std::string& appPath, const std::vector<std::string>& files) {
  const std::string folder = appPath.substr(0, appPath.rfind('/') + 1);
  // The new files, relative to the folder, after those of earlier upgrades.
  const std::wstring list = Wide(folder + std::string(kUpgradedFilesName));
  HANDLE h = ::CreateFileW(list.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    std::wstring text;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(h, &size) && size.QuadPart == 0) text += L'\xFEFF';
    for (const auto& file : files)
      if (file.size() > folder.size() && SamePath(file.substr(0, folder.size()), folder))
        text += Wide(file.substr(folder.size())) + L"\r\n";
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(h);
  }
  // The Apps list's entry, when the installer made it for this folder.
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  wchar_t location[32768] = {};
  DWORD bytes = sizeof location - sizeof(wchar_t);
  const std::wstring version = ProgramVersion(Wide(appPath));
  if (!version.empty() &&
      ::RegGetValueW(key, nullptr, L"InstallLocation", RRF_RT_REG_SZ, nullptr, location, &bytes) == ERROR_SUCCESS &&
      ::CompareStringOrdinal(WithoutEndSeparator(location).c_str(), -1, WithoutEndSeparator(Wide(folder)).c_str(), -1,
                             TRUE) == CSTR_EQUAL)
    ::RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                     static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

}  // namespace kestrum::replacement::sys
