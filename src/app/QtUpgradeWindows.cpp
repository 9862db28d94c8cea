#include "app/QtUpgradeWindows.h"

#include "app/Dialogs.h"
#include "app/TauAutoUpgraderPasswordForm.h"
#include "app/TauAutoUpgraderUpgradeMessageForm.h"
#include "app/TauAutoUpgraderWizardForm.h"

namespace kestrum::app {

int QtUpgraderMessageBox::Show(const std::string& caption, const std::string& text, unsigned flags) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & 0xF0u) {
    case upgrader::mbIconError:
      icon = QMessageBox::Critical;
      break;
    case upgrader::mbIconQuestion:
      icon = QMessageBox::Question;
      break;
    case upgrader::mbIconWarning:
      icon = QMessageBox::Warning;
      break;
    case upgrader::mbIconInformation:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if ((flags & 0xFu) == upgrader::mbYesNo)
    buttons = QMessageBox::Yes | QMessageBox::No;
  else if ((flags & 0xFu) == upgrader::mbOKCancel)
    buttons = QMessageBox::Ok | QMessageBox::Cancel;
  switch (Dialogs::Message(owner_, QString::fromStdString(text), QString::fromStdString(caption), icon, buttons)) {
    case QMessageBox::Yes:
      return upgrader::idYes;
    case QMessageBox::No:
      return upgrader::idNo;
    case QMessageBox::Cancel:
      return upgrader::idCancel;
    default:
      return upgrader::idOK;
  }
}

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
  // The run may end from inside the window's own close (a confirmed
  // cancel), so it is freed later, never here.
  TauAutoUpgraderWizardForm* window = progress_.data();
  progress_ = nullptr;
  if (window->isVisible())
    window->Dismiss();  // freed on close
  else
    window->deleteLater();
}

bool QtUpgradeWindows::ShowPasswordDialog(upgrader::UpgradeWindowsHost& host) {
  // In front of the progress window, as its child; the run may close that
  // window meanwhile, and the dialog goes with it: a cancel.
  const QPointer<TauAutoUpgraderPasswordForm> form =
      new TauAutoUpgraderPasswordForm(host, Dialogs::FrontWindow(nullptr));
  form->Prepare();
  const bool ok = form->Ask();
  if (form.isNull()) return false;
  delete form.data();
  return ok;
}

}  // namespace kestrum::app
