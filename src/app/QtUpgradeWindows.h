#pragma once
// The upgrader's windows on screen.

#include <QPointer>
#include <string>

class QWidget;

#include "upgrader/UpgradeWindows.h"

namespace kestrum::app {

class TauAutoUpgraderWizardForm;

// The upgrader's message boxes (its numbered messages, the Error #404
// question), through the wizard's message-box helper.
class QtUpgraderMessageBox final : public upgrader::UpgraderMessageBox {
 public:
  explicit QtUpgraderMessageBox(QWidget* owner) : owner_(owner) {}
  int Show(const std::string& caption, const std::string& text, unsigned flags) override;

 private:
  QWidget* owner_;
};

class QtUpgradeWindows final : public upgrader::UpgradeWindows {
 public:
  // The progress window opens beside `mainWindow`, never over its buttons.
  explicit QtUpgradeWindows(QWidget* mainWindow = nullptr) : mainWindow_(mainWindow) {}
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
  QPointer<QWidget> mainWindow_;
  // Cleared by Qt once the window has freed itself.
  QPointer<TauAutoUpgraderWizardForm> progress_;
  // The file whose password was last accepted by the seller: asked for it
  // again, the server has refused what was typed.
  std::string passwordGivenFor_;
};

}  // namespace kestrum::app
