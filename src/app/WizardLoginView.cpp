/*
 * Carries the login worker's reports to the UI thread: an error runs failed, then shows a box the
 * login thread waits on, while success is posted.
 */
#include "app/WizardLoginView.h"

#include "app/Dialogs.h"
#include "app/ScreenText.h"
#include "platform/UiDispatcher.h"

namespace kestrum::app {

void WizardLoginView::ShowLoginError(const std::string& message) {
  ui_.RunAndWait([owner = owner_, failed = failed_, text = ToScreen(text::GbkText(message))] {
    failed();
    Dialogs::Message(owner, text, QStringLiteral("错误"), QMessageBox::Critical);
  });
}

void WizardLoginView::LoginDone() {
  ui_.Post(loggedIn_);
}

}  // namespace kestrum::app
