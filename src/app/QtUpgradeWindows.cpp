#include "app/QtUpgradeWindows.h"

#include <QApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include "app/Dialogs.h"
#include "app/TauAutoUpgraderPasswordForm.h"
#include "app/TauAutoUpgraderUpgradeMessageForm.h"
#include "app/TauAutoUpgraderWizardForm.h"
#include "app/UpgradeFormParts.h"

namespace kestrum::app {

namespace {

// A failure of the upgrader may end in "原因：" and the reason in the words of
// a library (English): those go under the box's details, and the sentence
// above stays Chinese.
QString WithReasonFolded(const QString& text) {
  static const QString kReason = QStringLiteral("\n原因：");
  const qsizetype at = text.lastIndexOf(kReason);
  if (at < 0) return text;
  const QString reason = text.mid(at + kReason.size());
  static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
  if (reason.contains(han)) return text;
  return text.left(at) + QStringLiteral("详细信息：") + reason;
}

}  // namespace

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
  switch (Dialogs::Message(owner_, WithReasonFolded(QString::fromStdString(text)), QString::fromStdString(caption),
                           icon, buttons)) {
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

namespace {

// The question and the progress window stay on top of everything, so a box
// already open (an error of the start-up, say) would end up hidden behind
// them while it keeps the keyboard. The offer waits until it is answered.
void WaitForOpenBoxes() {
  if (QApplication::activeModalWidget() == nullptr) return;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
    if (QApplication::activeModalWidget() == nullptr) loop.quit();
  });
  poll.start(50);
  loop.exec();
}

}  // namespace

bool QtUpgradeWindows::ShowUpgradeQuestion(const std::string& message) {
  passwordGivenFor_.clear();
  const bool mainShown = mainWindow_ != nullptr && mainWindow_->isVisible();
  WaitForOpenBoxes();
  // The box was the close question and the seller has quit meanwhile: the
  // offer comes again at the next start.
  if (mainShown && (mainWindow_ == nullptr || !mainWindow_->isVisible())) return false;
  TauAutoUpgraderUpgradeMessageForm form;
  form.Prepare(message);
  return form.Ask();
}

void QtUpgradeWindows::ShowProgressWindow(upgrader::UpgradeWindowsHost& host) {
  if (progress_ == nullptr) progress_ = new TauAutoUpgraderWizardForm(host);
  progress_->Prepare(mainWindow_);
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
  passwordGivenFor_.clear();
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
  const std::string file = host.FileNameFromURL();
  const QPointer<TauAutoUpgraderPasswordForm> form =
      new TauAutoUpgraderPasswordForm(host, Dialogs::FrontWindow(nullptr));
  form->Prepare(!passwordGivenFor_.empty() && passwordGivenFor_ == file);
  const bool ok = form->Ask();
  if (form.isNull()) return false;  // the run has ended by itself
  delete form.data();
  passwordGivenFor_ = ok ? file : std::string();
  // The seller's own cancel ends the run; it is not a failure, but not
  // nothing either: they learn that nothing was installed, and when it comes back.
  if (!ok)
    Dialogs::Message(nullptr,
                     WizardSentence("没有安装更新。下次启动程序时会再次提示您升级。",
                                    "沒有安裝更新。下次啟動程式時會再次提示您升級。"),
                     UpgradeMessage(0), QMessageBox::Information);
  return ok;
}

}  // namespace kestrum::app
