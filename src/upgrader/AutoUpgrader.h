#pragma once
// TauAutoUpgrader: fetches the update info file the maker publishes, checks
// its signature, and decides whether a newer release exists. The upgrade run
// itself builds on this.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "upgrader/HttpDownloader.h"
#include "upgrader/UpdateInfo.h"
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
enum class CheckOutcome { NotChecked, Update, NoUpdate, NoInfoFile, HostUnreachable, ConnectionLost, BadSignature };
// "update", "none", "no-info-file", "host-unreachable", "connection-lost", "bad-signature".
const char* OutcomeName(CheckOutcome outcome);

// True when the entry's local part (after the first "=") has a ".." step, so
// it would land outside the folder it is meant for.
bool ClimbsOut(const std::string& fileEntry);

class TauAutoUpgrader : public TauCustomHTTP {
 public:
  explicit TauAutoUpgrader(platform::UiDispatcher& ui);
  ~TauAutoUpgrader() override;

  bool AutoCheck = false;
  int32_t AutoCheckDelay = 10000;  // ms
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
  // Where the built-in messages go; none: they are not shown.
  UpgraderMessageBox* MessageBox = nullptr;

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
  // A confirmed upgrade of the self-upgrade or setup kind starts here.
  std::function<void(TauAutoUpgrader&)> OnStartUpgrade;

  // Starts the check; with wait, returns once the info file has been handled
  // (without asking or upgrading). The result: a newer release was found.
  bool CheckForUpdate(bool wait);
  // Raises OnAfterRestart when the first argument equals RestartParams.
  void AfterLoad(const std::vector<std::string>& arguments);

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
  enum class Phase { Idle, Info, Signature };

  void StartPhase(Phase phase, const std::string& url);
  void InfoArrived(const std::string& data);
  void SignatureArrived(const std::string& data);
  void ProcessInfo();
  void Finish(CheckOutcome outcome);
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
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrum::upgrader
