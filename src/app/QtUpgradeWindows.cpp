#include "app/QtUpgradeWindows.h"

#include "app/TauAutoUpgraderPasswordForm.h"
#include "app/TauAutoUpgraderUpgradeMessageForm.h"
#include "app/TauAutoUpgraderWizardForm.h"

namespace kestrum::app {

QtUpgradeWindows::~QtUpgradeWindows() {
  CloseProgressWindow();
}

bool QtUpgradeWindows::ShowUpgradeQuestion(const std::string& message) {
  TauAutoUpgraderUpgradeMessageForm form;
  form.Prepare(message);
  return form.Ask();
}

void QtUpgradeWindows::ShowProgressWindow(upgrader::UpgradeWindowsHost& host) {
  if (progress_ == nullptr) progress_ = new TauAutoUpgraderWizardForm(host);
  progress_->Prepare();
}

void QtUpgradeWindows::UpdateProgress(const upgrader::UpgradeProgress& progress) {
  if (progress_ != nullptr) progress_->UpdateProgress(progress);
}

void QtUpgradeWindows::ShowFinishedState() {
  if (progress_ != nullptr) progress_->ShowFinishedState();
}

bool QtUpgradeWindows::ProgressWindowOpen() const {
  return progress_ != nullptr && progress_->isVisible();
}

void QtUpgradeWindows::CloseProgressWindow() {
  if (progress_ == nullptr) return;
  progress_->Dismiss();
  delete progress_.data();
}

bool QtUpgradeWindows::ShowPasswordDialog(upgrader::UpgradeWindowsHost& host) {
  TauAutoUpgraderPasswordForm form(host);
  form.Prepare();
  return form.Ask();
}

}  // namespace kestrum::app
