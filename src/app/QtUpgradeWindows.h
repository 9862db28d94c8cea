#pragma once
// The upgrader's windows on screen.

#include <QPointer>

#include "upgrader/UpgradeWindows.h"

namespace kestrum::app {

class TauAutoUpgraderWizardForm;

class QtUpgradeWindows final : public upgrader::UpgradeWindows {
 public:
  QtUpgradeWindows() = default;
  ~QtUpgradeWindows() override;
  QtUpgradeWindows(const QtUpgradeWindows&) = delete;
  QtUpgradeWindows& operator=(const QtUpgradeWindows&) = delete;

  bool ShowUpgradeQuestion(const std::string& message) override;
  void ShowProgressWindow(upgrader::UpgradeWindowsHost& host) override;
  void UpdateProgress(const upgrader::UpgradeProgress& progress) override;
  void ShowFinishedState() override;
  bool ProgressWindowOpen() const override;
  void CloseProgressWindow() override;
  bool ShowPasswordDialog(upgrader::UpgradeWindowsHost& host) override;

 private:
  // Cleared by Qt once the window has freed itself.
  QPointer<TauAutoUpgraderWizardForm> progress_;
};

}  // namespace kestrum::app
