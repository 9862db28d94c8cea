#include "upgrader/AutoUpgrader.h"

#include <chrono>

#include "upgrader/ReleaseSignature.h"

namespace kestrum::upgrader {
namespace {

constexpr uint64_t kMaxSignatureSize = 4096;

}  // namespace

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
    case CheckOutcome::NotChecked:
      break;
  }
  return "not-checked";
}

bool ClimbsOut(const std::string& fileEntry) {
  const size_t eq = fileEntry.find('=');
  if (eq == std::string::npos) return false;
  const std::string local = fileEntry.substr(eq + 1);
  size_t from = 0;
  for (;;) {
    const size_t end = local.find_first_of("/\\", from);
    if (local.compare(from, end == std::string::npos ? std::string::npos : end - from, "..") == 0) return true;
    if (end == std::string::npos) return false;
    from = end + 1;
  }
}

TauAutoUpgrader::TauAutoUpgrader(platform::UiDispatcher& ui) : TauCustomHTTP(ui), PublicKey(BuiltInPublicKey()) {
  OutputFileAttributes.SetIncomplete(atrHidden | atrTemporary);
  OutputFileAttributes.SetComplete(atrArchive | atrHidden | atrTemporary);

  // A body larger than the phase allows is not read to its end.
  OnHeaderInfo = [this](TauCustomHTTP&, const TauHTTPHeaderInfo& header, bool& go) {
    const uint64_t limit = phase_ == Phase::Signature ? kMaxSignatureSize : MaxInfoFileSize;
    if (header.StatusCode >= 200 && header.StatusCode < 300 && header.ContentLength > limit) {
      tooLarge_ = true;
      go = false;
    }
  };
  OnTransferProgress = [this](TauCustomHTTP& self, const std::string&, uint64_t, uint64_t bytesRead, uint32_t, uint32_t,
                              uint8_t, float, const std::string&) {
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
  };
  OnNoData = [this](TauCustomHTTP&) {
    if (phase_ == Phase::Info)
      InfoArrived({});
    else if (phase_ == Phase::Signature)
      SignatureArrived({});
  };
  OnHTTPError = [this](TauCustomHTTP&, long, const std::string&) {
    if (phase_ == Phase::Signature) {
      failure_ = "the info file has no signature";
      StopWithFailure(CheckOutcome::BadSignature);
      return;
    }
    NoInfoFile();
  };
  auto refused = [this](TauCustomHTTP&) {
    if (phase_ == Phase::Idle) return;
    if (phase_ == Phase::Signature) {
      failure_ = tooLarge_ ? "the signature file is too large" : "the signature file could not be read";
      StopWithFailure(CheckOutcome::BadSignature);
      return;
    }
    failure_ = tooLarge_ ? "the info file is too large" : "the info file could not be read";
    NoInfoFile();
  };
  OnDownloadRefused = refused;
  OnRequestAborted = refused;
  OnRequestFailed = refused;
  OnNoResponse = [this](TauCustomHTTP& self) {
    if (phase_ == Phase::Idle) return;
    const std::string host = self.HostNameFromURL();
    if (OnHostUnreachable) OnHostUnreachable(*this, self.URL, host);
    if (!autoStarted_ && (ShowMessages & mHostUnreachable)) Show(26, mbIconError, "http://" + host);
    StopWithFailure(CheckOutcome::HostUnreachable);
  };
  OnTransferIncomplete = [this](TauCustomHTTP&, const std::string&, const std::string&, uint64_t, uint64_t) {
    if (phase_ == Phase::Idle) return;
    if (tooLarge_) {
      OnRequestAborted(*this);
      return;
    }
    if (OnConnLost) OnConnLost(*this);
    if (ShowMessages & mConnLost) Show(30, mbIconError);
    StopWithFailure(CheckOutcome::ConnectionLost);
  };
  OnAuthorizationRequest = [this](TauCustomHTTP&, const std::string& realm, bool& tryAgain) {
    tryAgain = false;
    if (OnPasswordRequest) OnPasswordRequest(*this, realm, tryAgain);
  };
}

TauAutoUpgrader::~TauAutoUpgrader() {
  *alive_ = false;
  AutoCheck = false;
  // Nothing may reach this object's handlers once its members start to go.
  if (Started()) AbortRequest(false, true);
}

void TauAutoUpgrader::AfterLoad(const std::vector<std::string>& arguments) {
  if (OnAfterRestart && !arguments.empty() && arguments.front() == restartParams_) OnAfterRestart(*this);
}

bool TauAutoUpgrader::CheckForUpdate(bool wait) {
  if (wait) syncCheck_ = true;
  aborted_ = false;
  autoStarted_ = false;
  // A request already running (a download of the upgrade run) is left alone,
  // and then there is nothing to wait for.
  if (Started() || phase_ != Phase::Idle) {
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

void TauAutoUpgrader::StartPhase(Phase phase, const std::string& url) {
  phase_ = phase;
  tooLarge_ = false;
  RequestCacheOptions = CacheOptions | coPragmaNoCache;
  URL = url;
  OutputFileName.clear();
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
  bool usable = false;
  for (const auto& f : files_) usable = usable || !ClimbsOut(f);
  if (!usable || !IsNewerRelease(*info_, VersionControl, VersionNumber, VersionDate, Today())) {
    Finish(CheckOutcome::NoUpdate);
    if (OnNoUpdateAvailable) OnNoUpdateAvailable(*this);
    if (!autoStarted_ && (ShowMessages & mNoUpdateAvailable)) Show(24, mbIconInformation);
    return;
  }
  updateAvailable_ = true;
  upgradeMsg_ = info_->BracedValue("#message");
  method_ = info_->Method();
  bool canUpgrade = updateAvailable_;
  if (OnBeginUpgrade) OnBeginUpgrade(*this, upgradeMsg_, method_, files_, canUpgrade);
  updateAvailable_ = canUpgrade;
  const bool sync = syncCheck_;
  Finish(CheckOutcome::Update);
  if (sync) return;
  const bool confirmed =
      canUpgrade && (!(ShowMessages & mAskUpgrade) ||
                     (MessageBox && MessageBox->Show(Message(0), upgradeMsg_, mbYesNo | mbIconQuestion) == idYes));
  if (!confirmed) {
    if (OnLaterUpgrade) OnLaterUpgrade(*this);
  } else if (method_ == TauUpgradeMethod::umRedirectToURL) {
    OpenURL(files_.front().substr(0, files_.front().find('=')), true);
  } else if (OnStartUpgrade) {
    OnStartUpgrade(*this);
  }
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
    if (MessageBox && !syncCheck_)
      ShowMessageBox(*MessageBox, "The update is not signed by the maker (" + failure_ + "); nothing was changed.",
                     mbOK | mbIconError);
  }
  Finish(outcome);
  if (Started()) AbortRequest(false, false);
}

void TauAutoUpgrader::Show(int message, unsigned flags, const std::string& argument) {
  if (!MessageBox || syncCheck_) return;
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
