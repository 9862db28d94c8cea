#pragma once
// The few file and process calls the core makes below the standard library,
// declared once and implemented per system (SystemFile_posix.cpp,
// SystemFile_win.cpp). Names go in as std::filesystem::path, so Windows gets
// them as UTF-16; descriptors are the C runtime's, opened in binary mode and
// not inherited by programs we start. Failures return -1 (or false) with
// errno set, as the POSIX calls do.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace kestrum::platform {

// The characters that end a folder's name in a file name: "/"; "\\" and "/".
extern const char* const kPathSeparators;

// A file name held as UTF-8 text, as a path: std::filesystem::path reads a
// std::string as it is on Linux, but byte by byte (not as UTF-8) on Windows.
std::filesystem::path PathFromUtf8(std::string_view utf8);

enum FileOpen : int {
  kOpenRead = 0,
  kOpenWrite = 1,
  kOpenReadWrite = 2,
  kOpenCreate = 4,
  kOpenExclusive = 8,
  kOpenTruncate = 16,
  kOpenNoFollow = 32,  // never through a link at the end of the name
  kOpenNonBlock = 64,  // a pipe in a file's place does not make us wait
};

int OpenFile(const std::filesystem::path& path, int how, int mode = 0666);
int CloseFile(int fd);
// pread/pwrite: at an offset, leaving the file position alone.
int64_t ReadFileAt(int fd, void* into, size_t n, uint64_t offset);
int64_t WriteFileAt(int fd, const void* from, size_t n, uint64_t offset);
// The file's data on the disk before we go on (fsync; FlushFileBuffers).
int SyncFile(int fd);
// The folder's entries on the disk (a rename in it survives a power cut);
// 0 where the system keeps them so by itself.
int SyncFolder(const std::filesystem::path& folder);

// The file's first size bytes mapped read-only, or nullptr with errno set;
// the mapping outlives the descriptor until UnmapFile.
const char* MapFile(int fd, size_t size);
void UnmapFile(const char* bytes, size_t size);

struct FileStatus {
  bool regular = false;
  bool directory = false;
  uint64_t size = 0;
  unsigned mode = 0;  // permission bits where the system has them
  std::time_t modified = 0;
  uint64_t device = 0, inode = 0;  // together, which file it is
};
int StatFile(int fd, FileStatus& status);
// A file the system makes up as it is read (/proc, /sys): its size says
// nothing about what a read gives.
bool IsMadeUpFile(int fd);
// Reads wait again on a file opened with kOpenNonBlock.
void MakeBlocking(int fd);
// The same of a name, through links.
int StatPath(const std::filesystem::path& path, FileStatus& status);

// Whether the current user may read and write the file, or add and remove
// entries in the folder.
bool CanChange(const std::filesystem::path& path);
// Makes one folder that only its owner may enter, where the system has such
// rights; 0 or errno.
int MakePrivateFolder(const std::filesystem::path& folder);
// Where the user's settings belong: $XDG_CONFIG_HOME or ~/.config; %APPDATA%.
std::filesystem::path UserConfigFolder();
// A folder for this user's locks and other short-lived files; made on the
// first call, if it can be.
std::filesystem::path RuntimeFolder();
// Locks the whole file for us alone, without waiting: -1 with EWOULDBLOCK
// when another open file holds it. Closing the descriptor lets it go.
int TryLockFile(int fd);
// Where the user's data belong: $XDG_DATA_HOME or ~/.local/share; %LOCALAPPDATA%.
std::filesystem::path UserDataFolder();
// The running program's file; empty when the system does not tell.
std::filesystem::path ProgramFile();
// Renames without replacing an existing target (EEXIST then).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames over the target, replacing it in one step. A target another
// program holds for a moment (a virus scanner, the search indexer) is tried
// again for a short while; -1 with EBUSY when it stays held.
int RenameReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// The paths of the folder's entries (folder / name, without "." and ".."),
// in no particular order; ec set when the folder cannot be read. On
// Windows also where the path is longer than 260 characters, which the C
// runtime's folder listing (and so std::filesystem's) gets wrong.
std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder, std::error_code& ec);
// Whether the name itself is a link: a symbolic link; on Windows any
// reparse point (a symbolic link, a junction, a mounted folder).
bool IsLink(const std::filesystem::path& path);
// Where the name leads once every link on its way is followed, as the
// system opens it (Windows: the open file's final path); empty when it
// cannot be opened (a dangling link, a loop). A file read through a link
// that is not shown as one (Wine's links to files) is found out here.
std::filesystem::path FinalPath(const std::filesystem::path& path);
// Where the open file really lies, as FinalPath tells it; empty when the
// system does not say (Wine past 260 characters, a file since removed).
std::filesystem::path FinalPathOf(int fd);
// Whether `path` lies below `folder`, by their text: both as FinalPath gives them.
inline bool LiesBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path rel = path.lexically_relative(folder);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}
// Whether another program holds the file so that it cannot be replaced now:
// 0, or -1 with EBUSY (Windows: a spreadsheet opens its file without delete
// sharing) or with the error of the open; 0 where the system never blocks a
// replace, and for a file that does not exist.
int CheckReplaceable(const std::filesystem::path& file);
// Removes the file's name at once, also while the file is still open (a
// worker that was let go may hold it): Windows keeps an open file's name
// until its last handle closes, so there the name is moved aside first.
int RemoveFileName(const std::filesystem::path& file);
// Gives the descriptor's file the permission bits; nothing where the system
// has none.
int SetFileMode(int fd, unsigned mode);

std::tm LocalTime(std::time_t t);
std::tm UtcTime(std::time_t t);

long CurrentProcessId();
// True only when no process of that id exists any more.
bool ProcessGone(long pid);

// A lock of one file's own, for as long as the returned descriptor is open,
// held on a hidden lock file beside it, "." + its name + ".kestrum-lock":
// every spelling of the file's path (a link to it or to its folder, another
// case, a short name, a mapped drive) leads to the same lock file, whatever
// the session or the user. The file itself may be replaced meanwhile (each
// save renames a new one into place). -1 with EWOULDBLOCK when another
// holder has it, another errno when it cannot be made; *lockFile names the
// lock file for UnlockBeside.
int TryLockBeside(const std::filesystem::path& file, std::filesystem::path* lockFile);
// Lets the lock go and removes its file.
void UnlockBeside(int fd, const std::filesystem::path& lockFile);

}  // namespace kestrum::platform
