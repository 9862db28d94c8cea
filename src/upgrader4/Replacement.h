#pragma once
// The replacement program (upgrader4) and the contracts the application
// shares with it: where the queue lives, how the command line is built, and
// the pending marker that lets the application finish an upgrade that was
// killed half-way. Only libc and libstdc++: the program is embedded as a blob
// and must run on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::replacement {

// A downloaded file waits next to its destination under this suffix.
inline constexpr std::string_view kDownloadSuffix = ".uTMP";
// An old file waits beside its replacement under this suffix until every
// new file is in: ".uOLD"; on Windows ".old", where the running program's
// file can be renamed but not deleted, and the next start removes it.
extern const std::string_view kOldSuffix;
// In PrivateTempFolder(): one absolute destination per line, CR LF.
inline constexpr std::string_view kQueueFileName = "UpgraderQueue.txt";
// In the application folder.
inline constexpr std::string_view kPendingMarkerName = ".kestrum-upgrade-pending";
inline constexpr std::string_view kDownloadJournalName = ".kestrum-upgrade-downloads";
// Windows: the files upgrades put into the folder, one name relative to it
// per line (UTF-16LE), for the uninstaller.
inline constexpr std::string_view kUpgradedFilesName = ".kestrum-upgraded-files";
// The file attributes of the classic install, kept as decimal text.
inline constexpr const char* kAttributesXattr = "user.kestrum.attributes";
// Names a process whose end upgrader4 waits for, where a running program's
// file is not reported busy.
inline constexpr const char* kWaitPidVariable = "KESTRUM_UPGRADE_WAIT_PID";
// With it, a handle to that process which the replacement program inherits
// (Windows: the handle's value; Linux: a process descriptor's number): an id
// alone may belong to another process by the time it is looked at.
inline constexpr const char* kWaitHandleVariable = "KESTRUM_UPGRADE_WAIT_HANDLE";

// "$XDG_RUNTIME_DIR/kestrum-upgrade/" or "/tmp/kestrum-upgrade-<uid>/",
// created 0700 when missing. Returns "" and a reason when the folder is not
// a real directory of ours that nobody else can enter.
std::string PrivateTempFolder(std::string* error);

// The destinations of a queue file's text: CR LF or LF lines, empty ones skipped.
std::vector<std::string> ParseQueue(std::string_view text);
// The queue file's text for these destinations.
std::string FormatQueue(const std::vector<std::string>& destinations);

struct CommandLine {
  bool valid{};  // an absolute application path, " +", and a digit
  std::string appPath;
  std::string appFolder;  // up to and including the last "/"
  std::string restartArgument;
  bool externalSetup{};  // method digit "1": a downloaded setup program does the install
  char methodDigit{};
};
// args as main() gets them, the program name first.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// A download the application verified: its new content waits in
// <destination>.uTMP and must still have this size and hash when moved.
struct ListedFile {
  std::string destination;
  uint64_t size{};
  std::string sha256;  // lower-case hex
  bool operator==(const ListedFile&) const = default;
};

struct PendingMarker {
  std::string appPath;
  bool externalSetup{};
  std::vector<ListedFile> files;  // exactly what the replacement program may move
};
// Writes <folder of appPath>/.kestrum-upgrade-pending atomically.
bool WritePendingMarker(const PendingMarker& marker, std::string* error);
// nullopt when there is no marker or it is malformed.
std::optional<PendingMarker> ReadPendingMarker(const std::string& appFolder);

struct FinishResult {
  bool markerFound{};
  int moved{};
  int setupDiscarded{};
  bool restored{};                  // the upgrade could not be completed and the old files are back
  std::vector<std::string> errors;  // a malformed marker keeps everything for a person to look at
};
// Completes an upgrade whose marker is still there (upgrader4 was stopped
// before the end), or puts the old files back when a listed file is no
// longer the verified one. Without a marker it does nothing.
FinishResult FinishPending(const std::string& appFolder);

// Keeps a second start of the program and the replacement program from
// working on one upgrade at once: a lock in the install folder (see
// sys::UpgradeLockPath), so programs started from other sessions or by other
// users meet it too, held for as long as the returned descriptor is open. -1
// when another process holds it (and wait is false; *busy is then true) or
// when it cannot be made.
// The application hands its held lock to the replacement program under this
// descriptor number (on Windows the variable only says that it does), so
// there is no moment when nobody holds it.
inline constexpr const char* kLockFdVariable = "KESTRUM_UPGRADE_LOCK_FD";
int LockUpgrade(const std::string& appFolder, bool wait, bool* busy);
void UnlockUpgrade(int fd);
// Lets a program started next inherit the lock (share) or not (again).
bool ShareLockWithChild(int fd, bool share);
// Whether the replacement program started with the lock shared has taken it
// over. Windows ends a process's locks with it, so there the replacement
// program takes the lock itself, and the program waits for that before it
// closes; elsewhere the shared descriptor is the lock and this is true.
bool LockHandedOver(int fd);

// Whether the file has exactly this size and SHA-256 (lower-case hex).
bool FileMatches(const std::string& path, uint64_t size, const std::string& sha256);

// When no marker exists: deletes the downloads that never became an upgrade
// (*.uTMP in the folder and the journal's entries) and the journal. Returns
// the number of files deleted.
int DiscardDownloads(const std::string& appFolder);

// When no marker exists: deletes the program file an upgrade set aside but
// could not delete (on Windows it was still running: an upgrade finished by
// the program's own start). True when one was deleted.
bool RemoveSetAsideProgram(const std::string& appPath);

struct ReplaceResult {
  std::string programToStart;  // the application, or a downloaded setup program
  std::string setupProgram;    // "" unless a setup program was identified
  int moved{};
  bool restored{};  // nothing of the update stayed: the old files are back in place
  std::vector<std::string> errors;
};
// Moves exactly the files the marker lists, each after checking its size and
// hash again, and nothing else; a queue line the marker does not list is
// refused with the rest. All or nothing: when one file cannot be checked or moved, every
// file moved so far is put back and the listed downloads are deleted.
ReplaceResult ReplaceFiles(const CommandLine& commandLine, const PendingMarker& marker,
                           const std::vector<std::string>& queue);

// The whole program; args as main() gets them. 0 when every listed file is in
// place with its hash and the program was started; otherwise the program in
// place is started without the restart argument and the status is 1.
int RunReplacement(const std::vector<std::string>& args);

}  // namespace kestrum::replacement
