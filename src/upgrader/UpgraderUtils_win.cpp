#include <winsock2.h>
// After winsock2.h, which must come first.
#include <iphlpapi.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cwchar>
#include <vector>

#include "platform/SystemFile.h"
#include "platform/Win32NameClashes.h"
#include "upgrader/UpgraderSystem.h"
#include "upgrader/UpgraderUtils.h"
#include "upgrader4/Replacement.h"
#include "upgrader4/ReplacementSystem.h"
#include "upgrader4/WindowsText.h"

namespace kestrum::upgrader {
namespace {

using replacement::sys::ErrorText;
using replacement::sys::Quoted;
using replacement::sys::Utf8;
using replacement::sys::Wide;
using replacement::sys::WideText;

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string KnownFolder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  std::string folder;
  // A failed lookup gives ""; the returned buffer is freed in every case.
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) folder = WithSlash(Utf8(path));
  ::CoTaskMemFree(path);
  return folder;
}

constexpr int64_t kFileTimeUnixEpoch = 11644473600;  // seconds from 1601 to 1970
constexpr int64_t kFileTimeTicks = 10000000;         // 100-ns steps per second

// FileTimeOf(0) is 11644473600 × 10^7 = 116444736000000000 ticks.
FILETIME FileTimeOf(int64_t unixSeconds) {
  const auto ticks = static_cast<uint64_t>((unixSeconds + kFileTimeUnixEpoch) * kFileTimeTicks);
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

int64_t UnixSecondsOf(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // Any remainder below a whole second is dropped; times before 1970 come out negative.
  return static_cast<int64_t>(ticks / kFileTimeTicks) - kFileTimeUnixEpoch;
}

// TauFileAttribute values equal these Windows bit values, so sets pass between the two without
// translation.
constexpr DWORD kAttributeBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE;

}  // namespace

// The attributes are replaced by plain archive and not put back, unlike the POSIX version, which
// restores the mode. Directories are left alone, and createAnew truncates an existing file.
int OpenOutputFile(const std::string& fileName, bool createAnew, bool clearReadOnly) {
  // A hidden or read-only file cannot be written or created over: it gets
  // the plain archive attribute first.
  const std::wstring wide = Wide(fileName);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (clearReadOnly && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY)))
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_ARCHIVE);
  return platform::OpenFile(
      platform::PathFromUtf8(fileName),
      platform::kOpenReadWrite | platform::kOpenCreate | (createAnew ? platform::kOpenTruncate : 0), 0644);
}

std::string UserLocale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // A locale name from the system, or "C" when it cannot be read.
  return ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0 ? Utf8(name) : std::string("C");
}

bool IsDiskFull(int error) {
  // Unlike the POSIX version, EDQUOT is not counted here.
  return error == ENOSPC || error == EFBIG;
}

int CurrentThreadId() {
  return static_cast<int>(::GetCurrentThreadId());
}

// A thread that cannot be opened is skipped silently, and the priority call's result is ignored.
void SetThreadPlatformPriority(int thread, int platformPriority) {
  // The table's values are Windows' own thread priorities.
  if (const HANDLE h = ::OpenThread(THREAD_SET_INFORMATION, FALSE, static_cast<DWORD>(thread))) {
    ::SetThreadPriority(h, platformPriority);
    ::CloseHandle(h);
  }
}

const char* const kReplacementProgramName = "upgrader4.exe";

bool StartReplacementProgram(const std::string& program, const std::vector<std::string>& arguments, int lock,
                             std::string* error) {
  const std::wstring file = Wide(program);
  // The quoted program path is also the command line's first word. CreateProcessW may write into
  // the command-line buffer, so it is kept in a non-const string.
  std::wstring commandLine = Quoted(file);
  for (const auto& argument : arguments) {
    // Paths go with the system's separator; the rest as it is.
    commandLine += L" " + Quoted(replacement::sys::IsAbsolutePath(argument) ? Wide(argument) : WideText(argument));
  }
  // Our environment without the two variables an earlier start may have
  // passed on, then ours: the process to wait for, and that the lock is handed over.
  std::vector<wchar_t> environment;
  // The block is a series of NUL-terminated entries ended by an empty one; each kept entry is
  // copied together with its terminator.
  if (wchar_t* strings = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
      const std::string text = Utf8(entry);
      if (text.rfind(std::string(replacement::kWaitPidVariable) + "=", 0) == 0 ||
          text.rfind(std::string(replacement::kWaitHandleVariable) + "=", 0) == 0 ||
          text.rfind(std::string(replacement::kLockFdVariable) + "=", 0) == 0)
        continue;
      environment.insert(environment.end(), entry, entry + std::wcslen(entry) + 1);
    }
    ::FreeEnvironmentStringsW(strings);
  }
  // A handle to us that the replacement program inherits, and only that one:
  // our id alone may name another process by the time it is opened.
  HANDLE self = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &self,
                    SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0);
  std::vector<std::string> ours = {std::string(replacement::kWaitPidVariable) + "=" +
                                   std::to_string(::GetCurrentProcessId())};
  if (self)
    ours.push_back(std::string(replacement::kWaitHandleVariable) + "=" +
                   std::to_string(reinterpret_cast<uintptr_t>(self)));
  // Here the variable only flags a handover with "1"; the descriptor number itself is not passed.
  if (lock >= 0) ours.push_back(std::string(replacement::kLockFdVariable) + "=1");
  for (const auto& entry : ours) {
    const std::wstring wide = WideText(entry);
    environment.insert(environment.end(), wide.begin(), wide.end());
    environment.push_back(L'\0');
  }
  // The extra NUL ends the environment block.
  environment.push_back(L'\0');

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  SIZE_T listSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> list(listSize);
  startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
  // Inheritance, and so the extended startup info, is used only when the duplicate exists and the
  // handle list was set up.
  const bool inherit = self && ::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &listSize) &&
                       ::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &self,
                                                   sizeof self, nullptr, nullptr);
  PROCESS_INFORMATION started{};
  // The replacement program was written out a moment ago, and a scanner may
  // hold it for a while: a few tries, as it does for the program it starts.
  // It is a window program; no console is made for it in any case.
  bool ok = false;
  DWORD failure = 0;
  // At most five tries, with 200 ms between them, so about 800 ms of waiting in all. A missing
  // file or path ends the loop at once, since waiting cannot change that.
  for (int attempt = 0; !ok; ++attempt) {
    ok = ::CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, inherit,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW |
                              (inherit ? EXTENDED_STARTUPINFO_PRESENT : 0),
                          environment.data(), nullptr, &startup.StartupInfo, &started);
    failure = ok ? 0 : ::GetLastError();
    if (ok || attempt == 4 || failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) break;
    ::Sleep(200);
  }
  // The list is deleted only when it was initialized, which inherit implies.
  if (inherit) ::DeleteProcThreadAttributeList(startup.lpAttributeList);
  // Only our copy is closed; the child keeps the inherited one.
  if (self) ::CloseHandle(self);
  if (!ok) {
    *error = ErrorText(failure);
    return false;
  }
  ::CloseHandle(started.hThread);
  // Locks end with their process here: the replacement program takes the
  // lock over itself, and we stay until it has.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (lock >= 0 && !replacement::LockHandedOver(lock) && std::chrono::steady_clock::now() < until)
    if (::WaitForSingleObject(started.hProcess, 10) == WAIT_OBJECT_0) break;
  ::CloseHandle(started.hProcess);
  return true;
}

std::string ExeName() {
  // The buffer doubles, from 260 to 520 and onward, while the name fills it completely, which
  // marks a truncated result; 0 means failure and gives "".
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return Utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

std::string TempFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  // A result above MAX_PATH means the buffer was too small, and it is treated like failure, which
  // falls back to AppFolder.
  const std::string folder = n > 0 && n <= MAX_PATH ? WithSlash(Utf8(std::wstring_view(temp, n))) : std::string();
  return !folder.empty() && DirectoryExists(folder) ? folder : AppFolder();
}

std::string WindowsFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT n = ::GetWindowsDirectoryW(folder, MAX_PATH + 1);
  return n > 0 && n <= MAX_PATH ? WithSlash(Utf8(std::wstring_view(folder, n))) : std::string();
}

std::string SystemFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
  return n > 0 && n <= MAX_PATH ? WithSlash(Utf8(std::wstring_view(folder, n))) : std::string();
}

std::string PerSystemMacroFolder(int index) {
  // The named folder under the Windows folder with "/" added, or "" when the Windows folder is
  // unknown.
  const auto inWindows = [](const char* name) {
    const std::string windows = WindowsFolder();
    return windows.empty() ? windows : windows + name + "/";
  };
  switch (index) {
    case 1:
      return KnownFolder(FOLDERID_Desktop);
    case 2:
      return KnownFolder(FOLDERID_Documents);
    case 3:
      return KnownFolder(FOLDERID_Pictures);
    case 4:
      return KnownFolder(FOLDERID_RoamingAppData);
    case 5:
      return KnownFolder(FOLDERID_ProgramFiles);
    case 9:
      return inWindows("HELP");
    case 10:
      return inWindows("MEDIA");
    case 11:
      return inWindows("CURSORS");
    default:
      return {};
  }
}

// Errors, including a folder that already exists, are ignored.
void MakeFolder(const std::string& path) {
  ::CreateDirectoryW(Wide(path).c_str(), nullptr);
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SetFileAttributes(const std::string& fileName, TauFileAttributes attributes) {
  const DWORD bits = attributes & kAttributeBits;
  // An empty set is written as FILE_ATTRIBUTE_NORMAL, since a zero value is not accepted as an
  // attribute set.
  return ::SetFileAttributesW(Wide(fileName).c_str(), bits ? bits : FILE_ATTRIBUTE_NORMAL) != 0;
}

TauFileAttributes GetFileAttributes(const std::string& fileName) {
  const DWORD attributes = ::GetFileAttributesW(Wide(fileName).c_str());
  // 0 when the file cannot be found; the directory bit and other bits outside the set are dropped.
  return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kAttributeBits;
}

bool SetFileTimes(const std::string& fileName, TDateTime created, TDateTime accessed, TDateTime written) {
  // The name itself: a link put there since gets no times, nor does what it points to.
  const HANDLE h = ::CreateFileW(Wide(fileName).c_str(), FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The handle is on the link itself when the name is one, and any reparse point is refused
  // without setting a time.
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::CloseHandle(h);
    return false;
  }
  FILETIME times[3];
  const TDateTime values[3] = {created, accessed, written};
  const FILETIME* given[3] = {};
  for (int i = 0; i < 3; ++i) {
    // A null pointer tells SetFileTime to leave that time unchanged, which is how -1 is honoured.
    if (values[i] == -1) continue;
    times[i] = FileTimeOf(UniversalFromLocal(values[i]));
    given[i] = &times[i];
  }
  const bool ok = ::SetFileTime(h, given[0], given[1], given[2]) != 0;
  ::CloseHandle(h);
  return ok;
}

TDateTime FileWriteTime(const std::string& fileName) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // 0, meaning no date, when the file cannot be read.
  if (!::GetFileAttributesExW(Wide(fileName).c_str(), GetFileExInfoStandard, &data)) return 0;
  return LocalFromUniversal(UnixSecondsOf(data.ftLastWriteTime));
}

int64_t FileSize(const std::string& fileName) {
  const HANDLE h =
      ::CreateFileW(Wide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  const bool ok = ::GetFileSizeEx(h, &size) != 0;
  ::CloseHandle(h);
  return ok ? static_cast<int64_t>(size.QuadPart) : -1;
}

std::vector<NetInterface> NetInterfaces() {
  std::vector<NetInterface> out;
  // Starts with 16 KiB. On overflow the call writes the needed size into `size`, and the buffer is
  // retried at that size, up to three calls in all.
  ULONG size = 16 * 1024;
  std::vector<char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int tries = 0; tries < 3 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
    buffer.resize(size);
    rc = ::GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return out;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
    NetInterface entry;
    entry.name = adapter->AdapterName ? adapter->AdapterName : "";
    entry.up = adapter->OperStatus == IfOperStatusUp;
    entry.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    // An adapter without unicast addresses still gives one entry with an empty address; otherwise
    // each address gives an entry with the adapter's name and state.
    if (!adapter->FirstUnicastAddress) out.push_back(entry);
    for (auto* a = adapter->FirstUnicastAddress; a; a = a->Next) {
      char text[INET6_ADDRSTRLEN] = {};
      const sockaddr* address = a->Address.lpSockaddr;
      if (address && address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
      else if (address && address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
      entry.address = text;
      out.push_back(entry);
    }
  }
  return out;
}

int OpenDownloadFile(const std::string& fileName, bool createAnew) {
  const std::wstring wide = Wide(fileName);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // A reparse point already at the name is refused below unless createAnew removes it first.
  const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  // A hidden or read-only file cannot be written or created over: it gets
  // the plain archive attribute first (a link's own attributes, were it one).
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY)))
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_ARCHIVE);
  if (createAnew) {
    // A link planted at the name goes (DeleteFileW removes the link, not
    // what it points to); one planted again makes the exclusive create fail.
    if (attributes != INVALID_FILE_ATTRIBUTES && !::DeleteFileW(wide.c_str()) &&
        ::GetLastError() != ERROR_FILE_NOT_FOUND) {
      errno = EACCES;
      return -1;
    }
    // Exclusive create without following links fails if anything has reappeared at the name since
    // the deletion.
    return platform::OpenFile(
        platform::PathFromUtf8(fileName),
        platform::kOpenReadWrite | platform::kOpenCreate | platform::kOpenExclusive | platform::kOpenNoFollow, 0644);
  }
  if (link) {
    // An existing link is never opened for writing; ELOOP reports it.
    errno = ELOOP;
    return -1;
  }
  return platform::OpenFile(platform::PathFromUtf8(fileName), platform::kOpenReadWrite | platform::kOpenNoFollow, 0644);
}

}  // namespace kestrum::upgrader
