#pragma once
// What the auto-upgrader asks of its three windows (the question, the
// progress window and the password dialog) and what the windows need of the
// upgrader. The wizard implements the windows with Qt; the command line and
// tests may answer in their own way. Everything here runs on the UI thread.

#include <cstdint>
#include <string>

#include "upgrader/HttpDownloader.h"
#include "upgrader/UpgraderMessages.h"

namespace kestrum::upgrader {

// The progress window's appearance, owned by the upgrader as its `Wizard`.
class TauAutoUpgraderWizard {
 public:
  bool Enabled = true;
  bool HideFileLocation = false;
  // An encoded picture (PNG, JPEG, ...) in place of the built-in 118 x 218
  // one; empty keeps the built-in picture.
  std::string Pic118x218;
  bool StayOnTop = true;

  TauAutoUpgraderLanguage Language() const { return language_; }
  // Selects the messages' language, but only when the value changes, so an
  // unchanged setting does not repeat the automatic choice.
  void SetLanguage(TauAutoUpgraderLanguage value);

 private:
  TauAutoUpgraderLanguage language_ = TauAutoUpgraderLanguage::wlAuto;
};

// The upgrader as its windows see it.
class UpgradeWindowsHost {
 public:
  virtual ~UpgradeWindowsHost() = default;
  virtual const TauAutoUpgraderWizard& Wizard() const = 0;
  // HTTPUsername and HTTPPassword, which the password dialog fills in.
  virtual TauLoginComponent& Login() = 0;
  // The file name of the current URL, for the password request.
  virtual std::string FileNameFromURL() const = 0;
  // The progress window has closed; a run waiting in its finished state goes on.
  virtual void SetCompletion() = 0;
  virtual void AbortUpgrade(bool silent) = 0;
};

// One moment of the download, as the progress window shows it.
struct UpgradeProgress {
  std::string FileURL;
  int FileNumber = 0;  // 1-based
  int FileCount = 0;
  uint64_t FileSize = 0;    // bytes
  double TransferRate = 0;  // Kb/s
  uint32_t SecondsLeft = 0;
  int PercentCurrentFile = 0;
  int PercentAllFiles = 0;
  // How far the file has come. Before its first data the size, rate and
  // bars are not known yet: those lines keep what they showed, and the time
  // left reads "Preparing" (message 22).
  enum class Stage { FileStarted, SizeKnown, Receiving };
  Stage Known = Stage::Receiving;
};

// The progress window's lines for that moment, in the current language; a
// line not known yet is empty.
struct UpgradeProgressTexts {
  std::string AllDownloading, FileSize, TransferRate, EstimatedTime;
};
UpgradeProgressTexts FormatProgress(const UpgradeProgress& progress);

class UpgradeWindows {
 public:
  virtual ~UpgradeWindows() = default;

  // message: the update info file's text for the new version, maybe empty.
  // True when the user chose to upgrade now.
  virtual bool ShowUpgradeQuestion(const std::string& message) = 0;

  // Opens the progress window (or reuses the open one) and returns at once.
  // Closing it, by any way, calls host.SetCompletion(); a confirmed cancel
  // calls host.AbortUpgrade(false) before it.
  virtual void ShowProgressWindow(UpgradeWindowsHost& host) = 0;
  virtual void UpdateProgress(const UpgradeProgress& progress) = 0;
  virtual void ShowFinishedState() = 0;
  virtual bool ProgressWindowOpen() const = 0;
  // Frees the window without asking, when the run ends by itself.
  virtual void CloseProgressWindow() = 0;

  // After a 401: true when the user chose OK; host.Login() then holds what
  // was typed.
  virtual bool ShowPasswordDialog(UpgradeWindowsHost& host) = 0;
};

}  // namespace kestrum::upgrader
