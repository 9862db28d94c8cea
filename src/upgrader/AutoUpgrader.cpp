#include "upgrader/AutoUpgrader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/SystemFile.h"
#include "platform/TextCodec.h"
#include "upgrader/ReleaseSignature.h"
#include "upgrader/UpgraderSystem.h"
#include "upgrader4/Replacement.h"

namespace kestrum::upgrader {
namespace {

constexpr uint64_t kMaxSignatureSize = 4096;

// The run's own texts (the message table has none for them): Chinese when
// the messages are Chinese, else English.
std::string Say(const char* chinese, const std::string& english) {
  const uint16_t base = MessageBase();
  const bool zh = base == MessageBaseOf(TauAutoUpgraderLanguage::wlChineseSimplified) ||
                  base == MessageBaseOf(TauAutoUpgraderLanguage::wlChineseTraditional);
  return zh ? std::string(chinese) : english;
}

std::string RefusedEntryText(const std::string& entry, const std::string& why) {
  return Say("更新文件的目标不在允许的文件夹内，这个更新已被拒绝，程序没有任何改动：",
             "An update file would be written outside the folder it may go to; the update was refused and nothing "
             "was changed: ") +
         entry + " (" + why + ")";
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Errors are ignored: what cannot be deleted is deleted again next time.
void Remove(const std::string& fileName) {
  std::error_code ignored;
  std::filesystem::remove(platform::PathFromUtf8(fileName), ignored);
}

// A file can be made in the folder (the test a system-wide install fails).
bool FolderWritable(const std::string& folder) {
  const std::string name = folder + ".kestrum-write-test-" + std::to_string(platform::CurrentProcessId());
  const int fd = platform::OpenFile(platform::PathFromUtf8(name),
                                    platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive, 0600);
  if (fd < 0) return false;
  platform::CloseFile(fd);
  Remove(name);
  return true;
}

// Adds a line to the download journal: never through a link put at its
// name, and only to a regular file.
void AppendToJournal(const std::string& journal, const std::string& line) {
  const int fd = platform::OpenFile(
      platform::PathFromUtf8(journal),
      platform::kOpenWrite | platform::kOpenCreate | platform::kOpenNoFollow | platform::kOpenNonBlock, 0600);
  if (fd < 0) return;
  platform::FileStatus status;
  if (platform::StatFile(fd, status) == 0 && status.regular) {
    for (uint64_t at = 0; at < line.size();) {
      const int64_t n = platform::WriteFileAt(fd, line.data() + at, line.size() - at, status.size + at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<uint64_t>(n);
    }
  }
  platform::CloseFile(fd);
}

// Writes the whole text to a new file beside `fileName`, then renames it
// over; 0, or the errno of what failed.
int WriteWhole(const std::string& fileName, std::string_view data, unsigned mode) {
  const std::string tmp = fileName + ".part";
  Remove(tmp);
  // Created here and now, never through a link put at the name.
  const int fd = platform::OpenFile(
      platform::PathFromUtf8(tmp),
      platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive | platform::kOpenNoFollow, mode);
  if (fd < 0) return errno;
  int error = platform::SetFileMode(fd, mode) == 0 ? 0 : errno;
  for (uint64_t at = 0; error == 0 && at < data.size();) {
    const int64_t n = platform::WriteFileAt(fd, data.data() + at, data.size() - at, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    if (n > 0) at += static_cast<uint64_t>(n);
  }
  if (platform::CloseFile(fd) != 0 && error == 0) error = errno;
  if (error == 0 && platform::RenameReplace(platform::PathFromUtf8(tmp), platform::PathFromUtf8(fileName)) != 0)
    error = errno;
  if (error != 0) Remove(tmp);
  return error;
}

}  // namespace

// The automatic check's timer: a thread that posts a tick to the UI thread
// after every delay until it is stopped.
struct AutoCheckTimer {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
  }
  ~AutoCheckTimer() {
    Stop();
    if (thread.joinable()) thread.join();
  }
};

class TauAutoUpgrader::WindowsHost final : public UpgradeWindowsHost {
 public:
  explicit WindowsHost(TauAutoUpgrader& owner) : owner_(owner) {}
  const TauAutoUpgraderWizard& Wizard() const override { return owner_.Wizard; }
  TauLoginComponent& Login() override { return owner_; }
  std::string FileNameFromURL() const override { return owner_.TauCustomHTTP::FileNameFromURL(); }
  void SetCompletion() override {
    SetEvent(owner_.completion_);
    // The finished state waits for the window; its closing goes on with the
    // run, later, so the window is gone first.
    if (!owner_.waitingForWindow_) return;
    owner_.waitingForWindow_ = false;
    auto alive = owner_.alive_;
    TauAutoUpgrader* self = &owner_;
    owner_.Thread().Ui().PostLater([alive, self] {
      if (*alive) self->CompleteRun();
    });
  }
  void AbortUpgrade(bool silent) override { owner_.AbortUpgrade(silent); }

 private:
  TauAutoUpgrader& owner_;
};

LeftoverUpgrade RecoverInterruptedUpgrade(const std::string& appFile) {
  const std::string folder = FolderOf(appFile);
  // The replacement program holds the lock while it works; its files are
  // not ours to finish or discard.
  bool busy = false;
  const int lock = replacement::LockUpgrade(folder, false, &busy);
  // Held without a record of finished downloads: another start (another
  // session or user) is downloading, and goes on running as it is.
  if (lock < 0)
    return busy && std::filesystem::exists(folder + std::string(replacement::kPendingMarkerName))
               ? LeftoverUpgrade::Busy
               : LeftoverUpgrade::None;
  LeftoverUpgrade found = LeftoverUpgrade::None;
  const replacement::FinishResult finished = replacement::FinishPending(folder);
  if (finished.moved > 0 && finished.errors.empty())
    found = LeftoverUpgrade::Finished;
  else if (finished.markerFound || replacement::DiscardDownloads(folder) > 0)
    found = LeftoverUpgrade::Discarded;
  replacement::RemoveSetAsideProgram(appFile);
  replacement::UnlockUpgrade(lock);
  return found;
}

const char* OutcomeName(CheckOutcome outcome) {
  switch (outcome) {
    case CheckOutcome::Update:
      return "update";
    case CheckOutcome::NoUpdate:
      return "none";
    case CheckOutcome::NoInfoFile:
      return "no-info-file";
    case CheckOutcome::HostUnreachable:
      return "host-unreachable";
    case CheckOutcome::ConnectionLost:
      return "connection-lost";
    case CheckOutcome::BadSignature:
      return "bad-signature";
    case CheckOutcome::RefusedEntry:
      return "refused-entry";
    case CheckOutcome::Stopped:
      return "stopped";
    case CheckOutcome::NotChecked:
      break;
  }
  return "not-checked";
}

LocalTarget TargetOfEntry(const std::string& fileEntry, const std::string& appFolder, bool checkLinks) {
  const size_t eq = fileEntry.find('=');
  if (eq != std::string::npos) return ResolveLocalPath(fileEntry.substr(eq + 1), appFolder, checkLinks);
  // Without a local part the file lands in the program's folder under the
  // address's last name, which must be a plain name too.
  // The check of a long list reads the name from the text; the run parses
  // the address (and decodes it) before the file is written.
  const std::string name = checkLinks ? LastURLElement(SplitURL(fileEntry).path)
                                      : LastURLElement(fileEntry.substr(0, fileEntry.find_first_of("?#")));
  return ResolveLocalPath(name, appFolder, checkLinks);
}

bool ClimbsOut(const std::string& fileEntry) {
  return !TargetOfEntry(fileEntry, AppFolder(), false).refusal.empty();
}

TauAutoUpgrader::TauAutoUpgrader(platform::UiDispatcher& ui)
    : TauCustomHTTP(ui), PublicKey(BuiltInPublicKey()), host_(std::make_unique<WindowsHost>(*this)) {
  OutputFileAttributes.SetIncomplete(atrHidden | atrTemporary);
  OutputFileAttributes.SetComplete(atrArchive | atrHidden | atrTemporary);
  // A replacement program left by an earlier upgrade is not needed any more.
  std::string why;
  const std::string temp = replacement::PrivateTempFolder(&why);
  if (!temp.empty()) Remove(temp + kReplacementProgramName);

  OnHeaderInfo = [this](TauCustomHTTP&, const TauHTTPHeaderInfo& header, bool& go) {
    if (phase_ == Phase::Files) {
      FileHeaders(header, go);
      return;
    }
    // A body larger than the phase allows is not read to its end.
    const uint64_t limit = phase_ == Phase::Signature ? kMaxSignatureSize : MaxInfoFileSize;
    if (header.StatusCode >= 200 && header.StatusCode < 300 && header.ContentLength > limit) {
      tooLarge_ = true;
      go = false;
    }
  };
  OnTransferProgress = [this](TauCustomHTTP& self, const std::string&, uint64_t total, uint64_t bytesRead,
                              uint32_t elapsed, uint32_t left, uint8_t percent, float rate, const std::string&) {
    if (phase_ == Phase::Files) {
      FileProgress(total, bytesRead, elapsed, left, percent, rate);
      return;
    }
    const uint64_t limit = phase_ == Phase::Signature ? kMaxSignatureSize : MaxInfoFileSize;
    if (bytesRead > limit && !tooLarge_) {
      tooLarge_ = true;
      self.AbortRequest(false, false);
    }
  };
  OnDone = [this](TauCustomHTTP&, const std::string&, const std::string& data, uint64_t) {
    if (phase_ == Phase::Info)
      InfoArrived(data);
    else if (phase_ == Phase::Signature)
      SignatureArrived(data);
    else if (phase_ == Phase::Files)
      FileDone();
  };
  OnNoData = [this](TauCustomHTTP&) {
    if (phase_ == Phase::Info)
      InfoArrived({});
    else if (phase_ == Phase::Signature)
      SignatureArrived({});
    else if (phase_ == Phase::Files)
      FailRun(Say("无法创建文件 ", "Cannot create the file ") + current_);
  };
  OnHTTPError = [this](TauCustomHTTP&, long status, const std::string&) {
    if (phase_ == Phase::Idle) return;
    if (phase_ == Phase::Files) {
      FileLost(status);
      return;
    }
    if (phase_ == Phase::Signature) {
      failure_ = "the info file has no signature";
      StopWithFailure(CheckOutcome::BadSignature);
      return;
    }
    NoInfoFile();
  };
  auto refused = [this](TauCustomHTTP&) {
    if (phase_ == Phase::Idle || phase_ == Phase::Files) return;
    if (phase_ == Phase::Signature) {
      failure_ = tooLarge_ ? "the signature file is too large" : "the signature file could not be read";
      StopWithFailure(CheckOutcome::BadSignature);
      return;
    }
    failure_ = tooLarge_ ? "the info file is too large" : "the info file could not be read";
    NoInfoFile();
  };
  // A file refused by OnFileStart is skipped.
  OnDownloadRefused = [this, refused](TauCustomHTTP& self) {
    if (phase_ == Phase::Files) {
      if (!destinations_.empty()) destinations_.back().clear();
      NextFile(false);
      return;
    }
    refused(self);
  };
  // A stop is not a refusal: nothing is said about the release.
  OnRequestAborted = [this, refused](TauCustomHTTP& self) {
    if (tooLarge_ || phase_ == Phase::Files) {
      refused(self);
      return;
    }
    StopCheck();
  };
  OnRequestFailed = refused;
  OnNoResponse = [this](TauCustomHTTP& self) {
    if (phase_ == Phase::Idle) return;
    if (self.Stalled()) {
      Stall();
      return;
    }
    if (const std::string unusable = self.UnusableAnswer(); !unusable.empty()) {
      failure_ = Say("服务器的回答无法使用：", "The server's answer could not be used: ") + unusable + " (" + URL + ")";
      const bool checking = phase_ != Phase::Files;
      EndWithFailure(CheckOutcome::NoInfoFile, mNoInfoFile);
      if (checking && OnNoInfoFile) OnNoInfoFile(*this);
      return;
    }
    const std::string host = self.HostNameFromURL();
    if (OnHostUnreachable) OnHostUnreachable(*this, self.URL, host);
    if (autoStarted_) {
      // Tried again after the next delay.
      autoCheckRunning_ = false;
      ArmTimer();
    } else if (ShowMessages & mHostUnreachable) {
      Show(26, mbIconError, "http://" + host);
    }
    if (phase_ == Phase::Files) {
      AbortUpgrade(false);
      return;
    }
    StopWithFailure(CheckOutcome::HostUnreachable);
  };
  OnTransferIncomplete = [this](TauCustomHTTP& self, const std::string&, const std::string&, uint64_t bytesRead,
                                uint64_t) {
    if (phase_ == Phase::Idle) return;
    if (tooLarge_ || self.BodyTooLarge()) {
      tooLarge_ = true;
      OnRequestAborted(*this);
      return;
    }
    if (self.Stalled()) {
      Stall();
      return;
    }
    // Not the network: the disk. The partial file goes at once, so the
    // space it took is free again.
    if (const int err = OutputWriteError(); err != 0 && phase_ == Phase::Files) {
      const bool full = IsDiskFull(err);
      FailRun((full
                   ? Say("磁盘空间不足，更新文件没能写完：", "The disk is full; the update file could not be written: ")
                   : Say("更新文件无法写入：", "The update file cannot be written: ")) +
              current_ + " (" + std::strerror(err) + ")");
      return;
    }
    failure_ = Say("连接中断，只收到 ", "The connection was cut after ") + std::to_string(bytesRead) +
               Say(" 字节：", " bytes: ") + URL;
    if (OnConnLost) OnConnLost(*this);
    if (ShowMessages & mConnLost) Show(30, mbIconError);
    if (phase_ == Phase::Files) {
      if (OnUpgradeFailed) OnUpgradeFailed(*this, failure_);
      // Nothing half-written waits for the next start.
      AbortUpgrade(false);
      return;
    }
    StopWithFailure(CheckOutcome::ConnectionLost);
  };
  OnAuthorizationRequest = [this](TauCustomHTTP&, const std::string& realm, bool& tryAgain) {
    tryAgain = PasswordRequest(realm);
  };
}

TauAutoUpgrader::~TauAutoUpgrader() {
  *alive_ = false;
  autoCheck_ = false;
  timer_.reset();
  // A request stopped now was stopped, not refused: no handler hears of it.
  phase_ = Phase::Idle;
  if (Windows) Windows->CloseProgressWindow();
  // A replacement program started holds its own copy of the lock.
  replacement::UnlockUpgrade(upgradeLock_);
  // Nothing may reach this object's handlers once its members start to go.
  if (Started()) AbortRequest(false, true);
}

std::string TauAutoUpgrader::ApplicationFolder() const {
  return FolderOf(ApplicationFile);
}

void TauAutoUpgrader::AfterLoad(const std::vector<std::string>& arguments) {
  if (OnAfterRestart && !arguments.empty() && arguments.front() == restartParams_) OnAfterRestart(*this);
}

void TauAutoUpgrader::SetAutoCheck(bool value) {
  autoCheck_ = value;
  ArmTimer();
}

void TauAutoUpgrader::ArmTimer() {
  timer_.reset();
  if (!autoCheck_ || autoCheckRunning_ || AutoCheckDelay <= 0) return;
  auto timer = std::make_shared<AutoCheckTimer>();
  const auto delay = std::chrono::milliseconds(AutoCheckDelay);
  platform::UiDispatcher* ui = &Thread().Ui();
  auto alive = alive_;
  TauAutoUpgrader* self = this;
  AutoCheckTimer* t = timer.get();
  timer->thread = std::thread([t, delay, ui, alive, self] {
    std::unique_lock<std::mutex> lock(t->mutex);
    for (;;) {
      if (t->wake.wait_for(lock, delay, [t] { return t->stop; })) return;
      ui->Post([alive, self, t] {
        if (*alive && self->timer_.get() == t) self->TimerTick();
      });
    }
  });
  timer_ = std::move(timer);
}

void TauAutoUpgrader::TimerTick() {
  // Offline: the timer keeps running and the next delay tries again.
  if (!autoCheck_ || autoCheckRunning_ || !(OnlineTest && OnlineTest())) return;
  autoCheckRunning_ = true;
  if (timer_) timer_->Stop();  // joined when the timer is next armed or freed
  CheckForUpdate(false);
  autoStarted_ = true;
}

bool TauAutoUpgrader::CheckForUpdate(bool wait) {
  if (wait) syncCheck_ = true;
  aborted_ = false;
  autoStarted_ = false;
  // A request already running (a download of the upgrade run) is left alone,
  // and then there is nothing to wait for.
  if (Started() || phase_ != Phase::Idle || waitingForWindow_) {
    syncCheck_ = false;
    return updateAvailable_;
  }
  updateAvailable_ = false;
  files_.clear();
  upgradeMsg_.clear();
  method_ = TauUpgradeMethod::umSelfUpgrade;
  failure_.clear();
  info_.reset();
  infoUrl_ = InfoFileURL;
  StartPhase(Phase::Info, infoUrl_);
  if (wait) {
    auto alive = alive_;
    WaitForEvent(Thread().Ui(), completion_, std::chrono::milliseconds(0),
                 [this, alive] { return !*alive || phase_ == Phase::Idle; });
    if (!*alive) return false;
  }
  syncCheck_ = false;
  return updateAvailable_;
}

void TauAutoUpgrader::StopCheck() {
  if (phase_ != Phase::Info && phase_ != Phase::Signature) return;
  failure_ = Say("检查已停止。", "The check was stopped.");
  // Ended now, so a waiting check returns at once. The request is let go
  // hard: a late word of it must not end the next check.
  Finish(CheckOutcome::Stopped);
  if (Started()) AbortRequest(false, true);
}

void TauAutoUpgrader::StartPhase(Phase phase, const std::string& url) {
  phase_ = phase;
  tooLarge_ = false;
  RequestCacheOptions = CacheOptions | coPragmaNoCache;
  URL = url;
  OutputFileName.clear();
  // Held to the limit while it arrives, however seldom progress is told.
  MaxMemoryBody = phase == Phase::Signature ? kMaxSignatureSize : MaxInfoFileSize;
  // Small files: a server that sends them for longer than this is stuck.
  MaxSeconds = MaxInfoSeconds;
  if (!StartRequest(0, 0, false)) Finish(CheckOutcome::NoInfoFile);
}

void TauAutoUpgrader::InfoArrived(const std::string& data) {
  info_ = std::make_unique<UpdateInfoText>(data);
  // The signature is fetched from within this event: the request has ended.
  StartPhase(Phase::Signature, infoUrl_ + ".minisig");
}

void TauAutoUpgrader::SignatureArrived(const std::string& data) {
  std::string why;
  if (!VerifyMinisign(info_->Text(), data, PublicKey, &why)) {
    failure_ = why;
    StopWithFailure(CheckOutcome::BadSignature);
    return;
  }
  ProcessInfo();
}

void TauAutoUpgrader::ProcessInfo() {
  files_ = info_->FileEntries();
  if (files_.empty() || !IsNewerRelease(*info_, VersionControl, VersionNumber, VersionDate, Today())) {
    Finish(CheckOutcome::NoUpdate);
    if (OnNoUpdateAvailable) OnNoUpdateAvailable(*this);
    if (!autoStarted_ && (ShowMessages & mNoUpdateAvailable)) Show(24, mbIconInformation);
    return;
  }
  // One entry that would write outside its folder and the release is not for
  // us. A release that only names a page to open writes nothing.
  for (const auto& f : info_->Method() == TauUpgradeMethod::umRedirectToURL ? std::vector<std::string>{} : files_) {
    const LocalTarget target = TargetOfEntry(f, ApplicationFolder(), false);
    if (target.refusal.empty()) continue;
    failure_ = RefusedEntryText(f, target.refusal);
    Finish(CheckOutcome::RefusedEntry);
    if (OnUpgradeFailed) OnUpgradeFailed(*this, failure_);
    if (MessageBox && !autoStarted_) ShowMessageBox(*MessageBox, failure_, mbOK | mbIconError);
    return;
  }
  updateAvailable_ = true;
  // Makers write the message in UTF-8; one saved on a Chinese system in its
  // code page is read as such rather than shown as noise.
  upgradeMsg_ = info_->BracedValue("#message");
  if (!text::IsValidUtf8(upgradeMsg_)) upgradeMsg_ = text::Utf8FromGbk(upgradeMsg_);
  method_ = info_->Method();
  bool canUpgrade = updateAvailable_;
  if (OnBeginUpgrade) OnBeginUpgrade(*this, upgradeMsg_, method_, files_, canUpgrade);
  updateAvailable_ = canUpgrade;
  const bool sync = syncCheck_;
  Finish(CheckOutcome::Update);
  if (sync) return;
  if (!canUpgrade) {
    if (OnLaterUpgrade) OnLaterUpgrade(*this);
    return;
  }
  // The question waits for the user: asked once this download event is over.
  auto alive = alive_;
  Thread().Ui().PostLater([alive, this] {
    if (*alive) AskAndStart();
  });
}

void TauAutoUpgrader::AskAndStart() {
  bool confirmed = true;
  if (ShowMessages & mAskUpgrade) {
    if (Windows)
      confirmed = Windows->ShowUpgradeQuestion(upgradeMsg_);
    else
      confirmed = MessageBox && MessageBox->Show(Message(0), upgradeMsg_, mbYesNo | mbIconQuestion) == idYes;
  }
  if (!confirmed) {
    if (OnLaterUpgrade) OnLaterUpgrade(*this);
  } else if (method_ == TauUpgradeMethod::umRedirectToURL) {
    OpenURL(files_.front().substr(0, files_.front().find('=')), true);
  } else if (OnStartUpgrade) {
    OnStartUpgrade(*this);
  } else {
    StartRun();
  }
}

void TauAutoUpgrader::StartRun() {
  // A system-wide install cannot be replaced by its user: say so before
  // anything is downloaded.
  const std::string folder = ApplicationFolder();
  if (!FolderWritable(folder)) {
    const std::string why =
        Say("程序所在的文件夹不能写入：", "The program's folder cannot be written: ") + folder + "\n" +
        Say("这是为所有用户安装的程序，请用系统的软件包管理器或请管理员更新它。没有下载任何文件。",
            "The program is installed for all users; update it with the system's package manager or ask "
            "the administrator. Nothing was downloaded.");
    if (OnUpgradeFailed) OnUpgradeFailed(*this, why);
    if (MessageBox) ShowMessageBox(*MessageBox, why, mbOK | mbIconWarning);
    return;
  }
  NextFile(true);
}

void TauAutoUpgrader::NextFile(bool start) {
  const int32_t count = static_cast<int32_t>(files_.size());
  if (start) {
    RequestCacheOptions = CacheOptions;
    MaxMemoryBody = 0;  // files go to disk
    MaxSeconds = 0;     // large ones take their time; a trickle ends at the low-speed window
    index_ = 0;
    aborted_ = false;
    completed_ = false;
    destinations_.clear();
    downloaded_.clear();
    madeFolders_.clear();
    phase_ = Phase::Files;
    // Taken before the first file: a start from another session or by
    // another user must neither discard these downloads nor finish them.
    if (upgradeLock_ < 0) {
      bool busy = false;
      upgradeLock_ = replacement::LockUpgrade(ApplicationFolder(), false, &busy);
      if (busy) {
        EndRunKeepingFiles(Say("另一个升级正在进行，本次升级没有替换任何文件。",
                               "Another upgrade of this program is being applied; nothing was replaced."));
        return;
      }
    }
    windowShown_ = Wizard.Enabled && Windows;
    if (windowShown_) Windows->ShowProgressWindow(*host_);
  } else {
    ++index_;
  }
  if (aborted_ || phase_ != Phase::Files) return;
  if (index_ >= count) {
    phase_ = Phase::Idle;
    if (windowShown_ && Windows->ProgressWindowOpen()) {
      Windows->ShowFinishedState();
      waitingForWindow_ = true;  // the window's closing goes on (SetCompletion)
      return;
    }
    auto alive = alive_;
    Thread().Ui().PostLater([alive, this] {
      if (*alive) CompleteRun();
    });
    return;
  }

  std::string& entry = files_[static_cast<size_t>(index_)];
  const size_t eq = entry.find('=');
  const std::string urlPart = entry.substr(0, eq);
  if (windowShown_) {
    UpgradeProgress p;
    p.FileURL = urlPart;
    p.FileNumber = index_ + 1;
    p.FileCount = count;
    p.Known = UpgradeProgress::Stage::FileStarted;
    Windows->UpdateProgress(p);
  }
  URL = urlPart;
  // Checked again: a link may have been put in the way since the check.
  const LocalTarget target = TargetOfEntry(entry, ApplicationFolder());
  if (!target.refusal.empty()) {
    destinations_.emplace_back();
    FailRun(RefusedEntryText(entry, target.refusal));
    return;
  }
  const std::string local = target.path;
  if (eq != std::string::npos) entry = urlPart + "=" + local;
  // The folders made for it go again if the run fails.
  const size_t lastSlash = local.rfind('/');
  for (size_t at = local.find('/', 1); at != std::string::npos && at <= lastSlash; at = local.find('/', at + 1)) {
    const std::string folder = local.substr(0, at + 1);
    std::error_code ec;
    if (!std::filesystem::is_directory(platform::PathFromUtf8(folder), ec)) madeFolders_.push_back(folder);
  }
  CreateDirectories(local);
  destinations_.push_back(local);
  current_ = local + ".uTMP";
  fileTime_ = 0;
  // Noted before the first byte, so a start after a kill finds it.
  AppendToJournal(ApplicationFolder() + std::string(replacement::kDownloadJournalName), current_ + '\n');
  OutputFileName = current_;
  if (!StartRequest(0, 0, false)) FailRun(Say("下载没有开始：", "The download did not start: ") + urlPart);
}

void TauAutoUpgrader::FileHeaders(const TauHTTPHeaderInfo& header, bool& go) {
  if (header.StatusCode < 200 || header.StatusCode >= 300) return;
  fileTime_ = header.LastModified;
  const uint64_t size = header.ContentLength;
  if (windowShown_) {
    UpgradeProgress p;
    p.FileURL = URL;
    p.FileNumber = index_ + 1;
    p.FileCount = static_cast<int>(files_.size());
    p.FileSize = size;
    p.Known = UpgradeProgress::Stage::SizeKnown;
    Windows->UpdateProgress(p);
  }
  bool canUpgrade = true;
  if (MiscFilesUpgrade == TauMiscFilesUpgradeBehavior::mfuOnlyIfSizeDifferent && size != 0 && files_.size() > 1) {
    const std::string destination = current_.substr(0, current_.size() - 5);
    if (Upper(BaseName(destination)) != Upper(BaseName(ApplicationFile)) ||
        FolderOf(destination) != ApplicationFolder()) {
      const int64_t existing = FileSize(destination);
      if (existing >= 0) canUpgrade = static_cast<uint64_t>(existing) != size;
    }
  }
  if (OnFileStart) OnFileStart(*this, URL, size, fileTime_, canUpgrade);
  go = canUpgrade;
}

void TauAutoUpgrader::FileProgress(uint64_t fileSize, uint64_t bytesRead, uint32_t elapsed, uint32_t left,
                                   uint8_t percent, float rate) {
  const auto count = static_cast<int>(files_.size());
  const int total = percent / count + static_cast<int>(std::lround(100.0 * index_ / count));
  const auto totalPercent = static_cast<uint8_t>(std::min(total, 100));
  if (OnProgress) OnProgress(*this, URL, fileSize, bytesRead, elapsed, left, percent, totalPercent, rate);
  if (windowShown_) {
    UpgradeProgress p;
    p.FileURL = URL;
    p.FileNumber = index_ + 1;
    p.FileCount = count;
    p.FileSize = fileSize;
    p.TransferRate = rate;
    p.SecondsLeft = left;
    p.PercentCurrentFile = percent;
    p.PercentAllFiles = totalPercent;
    Windows->UpdateProgress(p);
  }
}

void TauAutoUpgrader::FileDone() {
  downloaded_.push_back(current_);
  // A download that could not go to its file ended in memory.
  if (FileSize(current_) < 0) {
    FailRun(Say("无法创建文件 ", "Cannot create the file ") + current_);
    return;
  }
  // Nothing unverified is ever queued.
  if (!FileHashMatches(static_cast<size_t>(index_) + 1, current_)) {
    FailRun(Say("更新文件与发布者签名的不一致，没有替换任何文件：",
                "An update file is not the one the maker signed; nothing was replaced: ") +
            URL);
    return;
  }
  if (fileTime_ != 0) SetFileTimes(current_, fileTime_, -1, fileTime_);
  if (OnFileDone) OnFileDone(*this, current_);
  NextFile(false);
}

void TauAutoUpgrader::FileLost(long status) {
  // An error page written to the file is not an update file.
  Remove(current_);
  if (!destinations_.empty()) destinations_.back().clear();
  bool continueUpgrade = false;
  if (OnLostFile) OnLostFile(*this, URL, status, continueUpgrade);
  if ((ShowMessages & mLostFile) && MessageBox) {
    const std::string caption = Message(21) + " #" + std::to_string(status);
    continueUpgrade = MessageBox->Show(caption, FormatMessage(28, {TauCustomHTTP::FileNameFromURL()}),
                                       mbYesNo | mbIconWarning) == idYes;
  }
  if (continueUpgrade)
    NextFile(false);
  else
    AbortUpgrade(false);
}

bool TauAutoUpgrader::PasswordRequest(const std::string& realm) {
  bool tryAgain = false;
  if (OnPasswordRequest) OnPasswordRequest(*this, realm, tryAgain);
  if (!tryAgain && (ShowMessages & mPasswordRequest) && Windows && !syncCheck_) {
    tryAgain = Windows->ShowPasswordDialog(*host_);
    // Declined during the check, the 401 ends it as a missing info file.
    if (!tryAgain && phase_ == Phase::Files) AbortUpgrade(false);
  }
  return tryAgain;
}

void TauAutoUpgrader::FailRun(const std::string& why) {
  AbortUpgrade(false);
  if (OnUpgradeFailed) OnUpgradeFailed(*this, why);
  if (MessageBox) ShowMessageBox(*MessageBox, why, mbOK | mbIconError);
}

void TauAutoUpgrader::StopRun(bool hard) {
  phase_ = Phase::Idle;
  waitingForWindow_ = false;
  SetEvent(completion_);
  // An abort also deletes the file being written, as the request ends.
  if (Started()) AbortRequest(aborted_, hard);
  if (windowShown_ && Windows) Windows->CloseProgressWindow();
  windowShown_ = false;
  if (!aborted_) ReleaseUpgradeLock();  // an abort lets go once its files are gone
}

void TauAutoUpgrader::AbortUpgrade(bool hard) {
  aborted_ = true;
  StopRun(hard);
  DeleteDownloads();
  ReleaseUpgradeLock();
  if (OnAborted) OnAborted(*this);
}

void TauAutoUpgrader::EndRunKeepingFiles(const std::string& why) {
  aborted_ = true;
  StopRun(false);
  ReleaseUpgradeLock();
  if (OnAborted) OnAborted(*this);
  if (OnUpgradeFailed) OnUpgradeFailed(*this, why);
  if (MessageBox) ShowMessageBox(*MessageBox, why, mbOK | mbIconError);
}

void TauAutoUpgrader::ReleaseUpgradeLock() {
  // Once handed over, the lock is the replacement program's as well; ours
  // goes with this object.
  if (upgradeLock_ < 0 || handedOver_) return;
  replacement::UnlockUpgrade(upgradeLock_);
  upgradeLock_ = -1;
}

void TauAutoUpgrader::DeleteDownloads() {
  for (const auto& f : downloaded_) Remove(f);
  if (!current_.empty()) Remove(current_);
  downloaded_.clear();
  // Every "*.uTMP" of the application folder, and the journal with it.
  replacement::DiscardDownloads(ApplicationFolder());
  // Deepest first; a folder something else was put into meanwhile stays.
  for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) {
    std::error_code ignored;
    std::filesystem::remove(platform::PathFromUtf8(*it), ignored);
  }
  madeFolders_.clear();
}

void TauAutoUpgrader::CompleteRun() {
  if (aborted_) return;
  completed_ = true;
  bool restart = true;
  if (OnEndUpgrade) OnEndUpgrade(*this, restart);
  if (restart) Restart();
}

bool TauAutoUpgrader::Restart(const std::string& arguments) {
  std::string why;
  const std::string temp = replacement::PrivateTempFolder(&why);
  const std::string program = temp + kReplacementProgramName;
  // Without the replacement program nothing could be moved: the run ends
  // here and the program stays open. The files are in and verified, so they
  // are kept for the next start to put in place, when the record of them
  // can be written.
  const int programError =
      temp.empty() || ReplacementProgram.empty() ? 0 : WriteWhole(program, ReplacementProgram, 0700);
  if (temp.empty() || ReplacementProgram.empty() || programError != 0) {
    if (why.empty())
      why = ReplacementProgram.empty() ? "no replacement program is built in"
                                       : program + " (" + std::strerror(programError) + ")";
    std::string text =
        (programError != 0 && IsDiskFull(programError)
             ? Say("磁盘空间不足，无法写出替换程序：", "The disk is full; the replacement program cannot be written: ")
             : Say("无法写出替换程序：", "The replacement program cannot be written: ")) +
        why;
    std::string ignored;
    if (!ReplacementProgram.empty() && upgradeLock_ >= 0 && WriteMarker(&ignored)) {
      EndRunKeepingFiles(text + Say("。已下载并校验的更新已保留，下次启动程序时安装。",
                                    ". The downloaded and verified update is kept and is put in place at the "
                                    "next start."));
      return false;
    }
    FailRun(text);
    return false;
  }
  // The queue: each entry's own destination, CR LF after each.
  std::vector<std::string> lines;
  for (size_t i = 0; i < files_.size() && i < destinations_.size(); ++i) {
    const size_t eq = files_[i].find('=');
    if (eq != std::string::npos && eq + 1 < files_[i].size() && !destinations_[i].empty())
      lines.push_back(destinations_[i]);
  }
  const std::string queue = lines.empty() ? std::string() : replacement::FormatQueue(lines);
  const std::string queueFile = temp + std::string(replacement::kQueueFileName);
  // Taken before the queue is touched: an upgrade being applied may still read it.
  bool busy = false;
  if (upgradeLock_ < 0) upgradeLock_ = replacement::LockUpgrade(ApplicationFolder(), false, &busy);
  // A lock that cannot be made at all (a file system without locks) keeps
  // nobody out: the hand-over goes on as it did before there was one.
  if (upgradeLock_ < 0 && busy) {
    FailRun(Say("另一个升级正在进行，本次升级没有替换任何文件。",
                "Another upgrade of this program is being applied; nothing was replaced."));
    return false;
  }
  Remove(queueFile);
  if (const int error = queue.empty() ? 0 : WriteWhole(queueFile, queue, 0600); error != 0) {
    FailRun(Say("无法写入更新队列文件：", "The queue file cannot be written: ") + queueFile + " (" +
            std::strerror(error) + ")");
    return false;
  }
  if (!WriteMarker(&why)) {
    FailRun(Say("无法写入更新记录：", "The upgrade record cannot be written: ") + why);
    return false;
  }

  const std::string tail =
      arguments.empty() ? restartParams_ + (method_ == TauUpgradeMethod::umUseExternalSetup ? "1" : "0") : arguments;
  std::string failure;
  if (!StartReplacementProgram(program, {ApplicationFile, "+" + tail}, upgradeLock_, &failure)) {
    replacement::UnlockUpgrade(upgradeLock_);
    upgradeLock_ = -1;
    Remove(ApplicationFolder() + std::string(replacement::kPendingMarkerName));
    FailRun(Say("替换程序无法启动：", "The replacement program cannot be started: ") + failure);
    return false;
  }
  handedOver_ = true;
  if (OnDoOwnCloseAppMethod)
    OnDoOwnCloseAppMethod(*this);
  else
    CloseApplication();
  return true;
}

// All files are in and verified: from here a start after a kill finishes
// the moves rather than discarding them. Each goes with its size and hash,
// which the replacement program checks again before it moves anything.
bool TauAutoUpgrader::WriteMarker(std::string* why) {
  replacement::PendingMarker marker;
  marker.appPath = ApplicationFile;
  marker.externalSetup = method_ == TauUpgradeMethod::umUseExternalSetup;
  for (size_t i = 0; i < destinations_.size(); ++i) {
    if (destinations_[i].empty()) continue;
    const int64_t size = FileSize(destinations_[i] + std::string(replacement::kDownloadSuffix));
    marker.files.push_back(
        {destinations_[i], size < 0 ? 0 : static_cast<uint64_t>(size), info_ ? info_->Sha256Of(i + 1) : std::string()});
  }
  return replacement::WritePendingMarker(marker, why);
}

void TauAutoUpgrader::Stall() {
  const std::string bytes = std::to_string(LowSpeedBytes), seconds = std::to_string(LowSpeedSeconds);
  switch (StallCause()) {
    case StallKind::TooSlow:
      failure_ =
          Say(("连接停滞：服务器在 " + seconds + " 秒内发送的数据少于 " + bytes + " 字节：").c_str(),
              "The connection stalled: the server sent less than " + bytes + " bytes in " + seconds + " seconds: ") +
          URL;
      break;
    case StallKind::TooLong:
      failure_ = Say("连接停滞：更新信息在 ", "The connection stalled: the update information did not arrive within ") +
                 std::to_string(MaxSeconds) + Say(" 秒内没有下载完：", " seconds: ") + URL;
      break;
    default:
      failure_ = Say("连接停滞：服务器在 ", "The connection stalled: the server sent nothing for ") +
                 std::to_string(StallSeconds) + Say(" 秒内没有发送任何数据：", " seconds: ") + URL;
  }
  if (OnConnLost) OnConnLost(*this);
  EndWithFailure(CheckOutcome::ConnectionLost, mConnLost);
}

// failure_ ends a run, or the check with the outcome (its message shown
// when the seller started the check and `shown` is among ShowMessages).
void TauAutoUpgrader::EndWithFailure(CheckOutcome outcome, unsigned shown) {
  if (phase_ == Phase::Files) {
    FailRun(failure_);
    return;
  }
  if (MessageBox && !autoStarted_ && (ShowMessages & shown)) ShowMessageBox(*MessageBox, failure_, mbOK | mbIconError);
  StopWithFailure(outcome);
}

void TauAutoUpgrader::Finish(CheckOutcome outcome) {
  outcome_ = outcome;
  phase_ = Phase::Idle;
  SetEvent(completion_);
}

void TauAutoUpgrader::NoInfoFile() {
  Finish(CheckOutcome::NoInfoFile);
  if (OnNoInfoFile) OnNoInfoFile(*this);
  if (ShowMessages & mNoInfoFile) Show(25, mbIconError);
}

void TauAutoUpgrader::StopWithFailure(CheckOutcome outcome) {
  if (outcome == CheckOutcome::BadSignature) {
    if (OnBadSignature) OnBadSignature(*this, failure_);
    if (MessageBox)
      ShowMessageBox(*MessageBox,
                     Say("找到的更新没有发布者的有效签名，已被拒绝，程序没有任何改动。\n原因：",
                         "The update found is not signed by the maker and was refused; nothing was changed.\n"
                         "Reason: ") +
                         failure_,
                     mbOK | mbIconError);
  }
  Finish(outcome);
  if (Started()) AbortRequest(false, false);
}

void TauAutoUpgrader::Show(int message, unsigned flags, const std::string& argument) {
  if (!MessageBox) return;
  if (argument.empty())
    ShowMessageNumber(*MessageBox, message, mbOK | flags);
  else
    ShowMessageBox(*MessageBox, FormatMessage(message, {argument}), mbOK | flags);
}

bool TauAutoUpgrader::FileHashMatches(size_t k, const std::string& fileName) const {
  if (!info_) return false;
  const std::string expected = info_->Sha256Of(k);
  return !expected.empty() && Sha256HexOfFile(fileName) == expected;
}

}  // namespace kestrum::upgrader
