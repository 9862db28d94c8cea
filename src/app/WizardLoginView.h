#pragma once
// The login worker's reports. The error box is waited for on the login
// thread; "login done" is posted like a window message.

#include <functional>

#include "moving/Login.h"

class QWidget;

namespace kestrum::platform {
class UiDispatcher;
}

namespace kestrum::app {

class WizardLoginView : public LoginView {
 public:
  // loggedIn, and failed before the error box, run on the UI thread.
  WizardLoginView(QWidget* owner, platform::UiDispatcher& ui, std::function<void()> loggedIn,
                  std::function<void()> failed)
      : owner_(owner), ui_(ui), loggedIn_(std::move(loggedIn)), failed_(std::move(failed)) {}

  void ShowLoginError(const std::string& message) override;
  void LoginDone() override;

 private:
  QWidget* owner_;
  platform::UiDispatcher& ui_;
  std::function<void()> loggedIn_;
  std::function<void()> failed_;
};

}  // namespace kestrum::app
