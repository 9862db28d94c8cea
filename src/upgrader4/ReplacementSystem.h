#pragma once
// The file, process and lock calls of the replacement program, one file per
// system (ReplacementSystem_posix.cpp, ReplacementSystem_win.cpp). Paths are
// UTF-8 with "/" between folders on every system; Windows gets them as
// UTF-16. Like the rest of upgrader4, nothing but the system and the C and
// C++ runtimes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::replacement::sys {

// "/x" here; "C:/x" (either slash) or "//server/share" on Windows.
bool IsAbsolutePath(std::string_view path);

// Whether two paths name the same place as the system compares names: byte
// for byte here; Windows ignores letter case.
bool SamePath(std::string_view a, std::string_view b);

// The system's text for its last error.
std::string LastErrorText();
// Whether the last failure was "no such file".
bool LastErrorWasMissing();

bool ReadWholeFile(const std::string& path, std::string& out);
// Writes `text` to `temporary`, has it reach the disk, renames it over
// `target` and has the rename reach the disk too; "" or the reason.
std::string WriteDurably(const std::string& temporary, const std::string& target, std::string_view text);

// Something (a link included) has the name.
bool Exists(const std::string& path);
// false with the system's error; a missing file is not a failure.
bool RemoveFile(const std::string& path);
// Over an existing target, in one step.
bool Rename(const std::string& from, const std::string& to);

struct Entry {
  std::string name;
  bool regular{}, directory{};
};
std::vector<Entry> FolderEntries(const std::string& folder);

// A regular file (never through a link at its end) opened for reading.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  bool Ok() const { return ok_; }
  uint64_t Size() const { return size_; }
  // Bytes read, 0 at the end, -1 on failure.
  int64_t Read(char* into, size_t n);

 private:
  intptr_t handle_{-1};
  bool ok_{};
  uint64_t size_{};
};

// A new file of the update takes the place of `destination`: it gets the old
// file's permissions, the attributes "archive only", and a program may run.
void ReadyToReplace(const std::string& download, const std::string& destination, bool program);
// A setup program while it runs: hidden and archive, and it may run.
void ReadyAsSetup(const std::string& path);

long CurrentProcessId();
// Returns once the program file is no longer in use by a running program
// and the process `waitFor` (0: none) has ended, waiting at the lowest
// priority.
void WaitForRelease(const std::string& programPath, long waitFor);
// After a completed upgrade, for the installer's sake: on Windows the
// installed programs' list shows the new program's version when its entry
// is this folder's, and the files the upgrade put there are noted in the
// folder (kUpgradedFilesName) so the uninstaller removes them too.
// Nothing elsewhere.
void RecordUpgrade(const std::string& appPath, const std::vector<std::string>& files);

// Starts `program` with the one argument ("" for none). A detached program is
// not waited for; otherwise *child can be given to WaitForChild.
bool StartProgram(const std::string& program, const std::string& argument, bool detached, intptr_t* child,
                  std::string* error);
void WaitForChild(intptr_t child);

// The private folder where the queue, the lock and the written-out
// replacement program live; "" with the reason when it is not safe to use.
std::string PrivateTempFolder(std::string* error);

// Where the upgrade lock of an install folder lies: in that folder, which
// every session and user starting the program shares, whatever spelling of
// its path they use. On Linux the folder itself is locked, so nothing is
// left in it; Windows locks only files, so there it is a file in it.
std::string UpgradeLockPath(const std::string& appFolder);
// The upgrade lock on the file (or folder) at `path`; see LockUpgrade.
int LockFile(const std::string& path, bool wait, bool* busy);
void UnlockFile(int lock);
bool ShareLockWithChild(int lock, bool share);
bool LockHandedOver(int lock);
// The lock the program that started us handed over, or -1; the variable
// that told of it is cleared so no later program sees it. `path` is the
// lock's file ("" when it cannot be had).
int TakeHandedLock(const std::string& path);

}  // namespace kestrum::replacement::sys
