#pragma once
// The replacement program (upgrader4) and the contracts the application
// shares with it: where the queue lives, how the command line is built, and
// the pending marker that lets the application finish an upgrade that was
// killed half-way. Only libc and libstdc++: the program is embedded as a blob
// and must run on its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::replacement {

// A downloaded file waits next to its destination under this suffix.
inline constexpr std::string_view kDownloadSuffix = ".uTMP";
// In PrivateTempFolder(): one absolute destination per line, CR LF.
inline constexpr std::string_view kQueueFileName = "UpgraderQueue.txt";
// In the application folder.
inline constexpr std::string_view kPendingMarkerName = ".kestrum-upgrade-pending";
inline constexpr std::string_view kDownloadJournalName = ".kestrum-upgrade-downloads";
// The file attributes of the classic install, kept as decimal text.
inline constexpr const char* kAttributesXattr = "user.kestrum.attributes";
// Names a process whose end upgrader4 waits for, where a running program's
// file is not reported busy.
inline constexpr const char* kWaitPidVariable = "KESTRUM_UPGRADE_WAIT_PID";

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

struct PendingMarker {
  std::string appPath;
  bool externalSetup{};
  std::vector<std::string> files;  // destinations; each one's new content is <destination>.uTMP
};
// Writes <folder of appPath>/.kestrum-upgrade-pending atomically.
bool WritePendingMarker(const PendingMarker& marker, std::string* error);
// nullopt when there is no marker or it is malformed.
std::optional<PendingMarker> ReadPendingMarker(const std::string& appFolder);

struct FinishResult {
  bool markerFound{};
  int moved{};
  int setupDiscarded{};
  std::vector<std::string> errors;  // a malformed marker or a failed move: the marker is kept
};
// Completes an upgrade whose marker is still there (upgrader4 was stopped
// before the end). Without a marker it does nothing.
FinishResult FinishPending(const std::string& appFolder);

// When no marker exists: deletes the downloads that never became an upgrade
// (*.uTMP in the folder and the journal's entries) and the journal. Returns
// the number of files deleted.
int DiscardDownloads(const std::string& appFolder);

struct ReplaceResult {
  std::string programToStart;  // the application, or a downloaded setup program
  std::string setupProgram;    // "" unless a setup program was identified
  int moved{};
  std::vector<std::string> errors;
};
// Steps of the program that touch files: the queue's files, then the
// downloads lying in the application folder.
ReplaceResult ReplaceFiles(const CommandLine& commandLine, const std::vector<std::string>& queue);

// The whole program; args as main() gets them. 0 when every file moved and
// the program was started.
int RunReplacement(const std::vector<std::string>& args);

}  // namespace kestrum::replacement
