#pragma once
// TauAutoUpgrader: fetches the update info file the maker publishes, checks
// its signature, and decides whether a newer release exists. The upgrade run
// itself builds on this.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "upgrader/HttpDownloader.h"
#include "upgrader/UpdateInfo.h"
#include "upgrader/UpgradeWindows.h"
#include "upgrader/UpgraderMessages.h"

namespace kestrum::upgrader {

enum TauAutoUpgraderShowMessage : unsigned {
  mAskUpgrade = 1u << 0,
  mConnLost = 1u << 1,
  mHostUnreachable = 1u << 2,
  mLostFile = 1u << 3,
  mNoInfoFile = 1u << 4,
  mNoUpdateAvailable = 1u << 5,
  mPasswordRequest = 1u << 6,
};
using TauAutoUpgraderShowMessages = unsigned;

enum class TauMiscFilesUpgradeBehavior { mfuAlwaysDownload, mfuOnlyIfSizeDifferent };

struct TauAutoUpgraderInfo {
  std::vector<std::string> Files;
  TauUpgradeMethod UpgradeMethod = TauUpgradeMethod::umSelfUpgrade;
  std::string UpgradeMsg;
};

// How the last check ended.
enum class CheckOutcome {
  NotChecked,
  Update,
  NoUpdate,
  NoInfoFile,
  HostUnreachable,
  ConnectionLost,
  BadSignature,
  RefusedEntry,  // a file entry would be written outside its folder
  Stopped,       // the check was stopped before it ended
};
// "update", "none", "no-info-file", "host-unreachable", "connection-lost", "bad-signature", "refused-entry",
// "stopped".
const char* OutcomeName(CheckOutcome outcome);

// What start-up found of an upgrade that did not end (the program or the
// replacement program was stopped part way).
// Busy: the replacement program is applying an upgrade right now.
enum class LeftoverUpgrade { None, Discarded, Finished, Busy };
// Finishes the moves of an upgrade whose files were all in (the program file
// may then be the new one), or deletes the downloads of one that was cut
// short, and removes the program file an earlier upgrade set aside. `appFile`
// is the program's own file. Only the process that holds the single-instance
// lock may call it: it takes the downloads of any other run.
LeftoverUpgrade RecoverInterruptedUpgrade(const std::string& appFile);

// Where a file entry lands (ResolveLocalPath of its local part, or of the
// address's last name when it has none). checkLinks false: a quick look at
// the words for a long list; the run looks again, fully, before each file.
LocalTarget TargetOfEntry(const std::string& fileEntry, const std::string& appFolder, bool checkLinks = true);
// True when the entry would land outside the folder it is meant for.
bool ClimbsOut(const std::string& fileEntry);

class TauAutoUpgrader : public TauCustomHTTP {
 public:
  explicit TauAutoUpgrader(platform::UiDispatcher& ui);
  ~TauAutoUpgrader() override;

  // Checks once `AutoCheckDelay` after it is switched on, when online.
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool value);
  int32_t AutoCheckDelay = 10000;  // ms
  // The online test of the automatic check.
  std::function<bool()> OnlineTest = [] { return IsOnline(); };
  TauCacheOptions CacheOptions = coReloadIfNoExpireInformation | coReloadUpdatedObjects | coCreateTempFilesIfCantCache;
  TauAutoUpgraderInfo InfoFile;  // for writing an info file; the check does not read it
  std::string InfoFileURL = "http://";
  TauMiscFilesUpgradeBehavior MiscFilesUpgrade = TauMiscFilesUpgradeBehavior::mfuAlwaysDownload;
  TauAutoUpgraderVersionControl VersionControl = TauAutoUpgraderVersionControl::byDate;
  std::string VersionDate = FormatVersionDate(Today());
  bool VersionDateAutoSet = true;
  std::string VersionNumber;
  TauAutoUpgraderShowMessages ShowMessages = mAskUpgrade | mConnLost | mLostFile | mPasswordRequest;
  // The minisign public key the info file must be signed with.
  std::string PublicKey;
  // A larger info file is refused before it is read whole.
  uint64_t MaxInfoFileSize = 1u << 20;
  // The info file and its signature arrive within this many seconds, or the
  // check ends as stalled (a server may trickle them for ever).
  uint32_t MaxInfoSeconds = 120;
  // Where the built-in messages go; none: they are not shown.
  UpgraderMessageBox* MessageBox = nullptr;
  // The question, the progress window and the password dialog; none: the
  // question is a yes/no message box and the run shows no progress.
  UpgradeWindows* Windows = nullptr;
  TauAutoUpgraderWizard Wizard;
  // The program file the upgrade replaces; its folder is the application
  // folder. The running program's own file unless a host says otherwise.
  std::string ApplicationFile = ExeName();
  // The replacement program written out at Restart (the embedded resource).
  std::string_view ReplacementProgram;

  // An empty value is kept as one space.
  const std::string& RestartParams() const { return restartParams_; }
  void SetRestartParams(std::string value) { restartParams_ = value.empty() ? " " : std::move(value); }

  // Events, all on the UI thread.
  std::function<void(TauAutoUpgrader&, const std::string& upgradeMsg, TauUpgradeMethod method,
                     const std::vector<std::string>& files, bool& canUpgrade)>
      OnBeginUpgrade;
  std::function<void(TauAutoUpgrader&)> OnLaterUpgrade;
  std::function<void(TauAutoUpgrader&)> OnNoUpdateAvailable;
  std::function<void(TauAutoUpgrader&)> OnNoInfoFile;
  std::function<void(TauAutoUpgrader&, const std::string& url, const std::string& hostName)> OnHostUnreachable;
  std::function<void(TauAutoUpgrader&)> OnConnLost;
  std::function<void(TauAutoUpgrader&, const std::string& realm, bool& tryAgain)> OnPasswordRequest;
  std::function<void(TauAutoUpgrader&)> OnAfterRestart;
  std::function<void(TauAutoUpgrader&, const std::string& why)> OnBadSignature;
  // When set, a confirmed upgrade of the self-upgrade or setup kind is left to
  // this handler instead of the built-in run.
  std::function<void(TauAutoUpgrader&)> OnStartUpgrade;

  // Events of the upgrade run.
  std::function<void(TauAutoUpgrader&, const std::string& fileURL, uint64_t fileSize, TDateTime fileTime,
                     bool& canUpgrade)>
      OnFileStart;
  std::function<void(TauAutoUpgrader&, const std::string& fileURL, uint64_t fileSize, uint64_t bytesRead,
                     uint32_t elapsedTime, uint32_t estimatedTimeLeft, uint8_t percentsDone, uint8_t totalPercentsDone,
                     float transferRate)>
      OnProgress;
  std::function<void(TauAutoUpgrader&, const std::string& fileName)> OnFileDone;
  std::function<void(TauAutoUpgrader&, const std::string& fileURL, long errorCode, bool& continueUpgrade)> OnLostFile;
  std::function<void(TauAutoUpgrader&, bool& restartImediately)> OnEndUpgrade;
  std::function<void(TauAutoUpgrader&)> OnDoOwnCloseAppMethod;
  std::function<void(TauAutoUpgrader&)> OnAborted;
  // The run ended without replacing anything, for the reason given (a file
  // whose hash is wrong, a folder that cannot be written, ...).
  std::function<void(TauAutoUpgrader&, const std::string& why)> OnUpgradeFailed;

  // Starts the check; with wait, returns once the info file has been handled
  // (without asking or upgrading). The result: a newer release was found.
  // The end of a waiting check is shown as that of any other.
  bool CheckForUpdate(bool wait);
  // Ends a check still fetching (the seller's stop, while a check waits):
  // its outcome is Stopped, nothing is said about the release. A running
  // upgrade is left alone.
  void StopCheck();
  // Raises OnAfterRestart when the first argument equals RestartParams.
  void AfterLoad(const std::vector<std::string>& arguments);

  // The upgrade run: downloads every file entry in turn beside its
  // destination, then hands over to the replacement program.
  void NextFile(bool start);
  void AbortUpgrade(bool hard);
  void StopRun(bool hard);
  // Writes out the replacement program and the queue file, starts the
  // replacement program and closes the application. Empty arguments: the
  // restart argument and the method digit. False when nothing was started.
  bool Restart(const std::string& arguments = {});
  // The application's folder with a trailing "/".
  std::string ApplicationFolder() const;
  bool Running() const { return phase_ == Phase::Files || waitingForWindow_; }
  bool Completed() const { return completed_; }
  // The destination (without ".uTMP") of each file entry, once the run has
  // reached it; "" for a skipped entry.
  const std::vector<std::string>& Destinations() const { return destinations_; }

  bool UpdateAvailable() const { return updateAvailable_; }
  CheckOutcome Outcome() const { return outcome_; }
  // The file entries as read, in order; the upgrade message and method.
  const std::vector<std::string>& Files() const { return files_; }
  const std::string& UpgradeMessage() const { return upgradeMsg_; }
  TauUpgradeMethod UpgradeMethod() const { return method_; }
  // The reason of the last bad-signature outcome or refused info file.
  const std::string& FailureText() const { return failure_; }
  // Whether file entry k (from 1) has the hash the signed info file gives.
  bool FileHashMatches(size_t k, const std::string& fileName) const;

 private:
  enum class Phase { Idle, Info, Signature, Files };
  class WindowsHost;

  void AskAndStart();
  void StartRun();
  void FileHeaders(const TauHTTPHeaderInfo& header, bool& go);
  void FileProgress(uint64_t fileSize, uint64_t bytesRead, uint32_t elapsed, uint32_t left, uint8_t percent,
                    float rate);
  void FileDone();
  void FileLost(long status);
  void FailRun(const std::string& why);
  void CompleteRun();
  bool PasswordRequest(const std::string& realm);
  void DeleteDownloads();
  // Ends a run and tells why, leaving the downloads where they are: those
  // of another program's upgrade that keeps this run out, or this run's own
  // verified ones that the next start puts in place.
  void EndRunKeepingFiles(const std::string& why);
  bool WriteMarker(std::string* why);
  void EndWithFailure(CheckOutcome outcome, unsigned shown);
  void ReleaseUpgradeLock();
  void ArmTimer();
  void TimerTick();

  void StartPhase(Phase phase, const std::string& url);
  void InfoArrived(const std::string& data);
  void SignatureArrived(const std::string& data);
  void ProcessInfo();
  void Finish(CheckOutcome outcome);
  void Stall();
  void NoInfoFile();
  void StopWithFailure(CheckOutcome outcome);
  void Show(int message, unsigned flags, const std::string& argument = {});

  std::string restartParams_ = "/afterupgrade";
  Phase phase_ = Phase::Idle;
  bool syncCheck_ = false;
  bool autoStarted_ = false;
  bool aborted_ = false;
  bool tooLarge_ = false;
  bool updateAvailable_ = false;
  CheckOutcome outcome_ = CheckOutcome::NotChecked;
  std::string infoUrl_;
  std::unique_ptr<UpdateInfoText> info_;
  std::vector<std::string> files_;
  std::string upgradeMsg_;
  TauUpgradeMethod method_ = TauUpgradeMethod::umSelfUpgrade;
  std::string failure_;
  std::shared_ptr<TauEvent> completion_;
  // The run.
  int32_t index_ = 0;
  std::string current_;  // the file being written, with ".uTMP"
  TDateTime fileTime_ = 0;
  bool completed_ = false;
  bool waitingForWindow_ = false;
  bool windowShown_ = false;
  std::vector<std::string> destinations_;
  std::vector<std::string> downloaded_;  // the ".uTMP" files written
  std::unique_ptr<WindowsHost> host_;
  int upgradeLock_ = -1;     // held from the first download through the hand-over to the replacement program
  bool handedOver_ = false;  // the replacement program was started with the lock
  std::vector<std::string> madeFolders_;  // made by this run for its files, outermost first
  // The automatic check.
  bool autoCheck_ = false;
  bool autoCheckRunning_ = false;
  std::shared_ptr<struct AutoCheckTimer> timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrum::upgrader
