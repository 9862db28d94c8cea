#pragma once
// The login page: user name, password and whether to remember them.

#include <QWidget>

#include "output/RememberedLogin.h"
#include "platform/GbkText.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace kestrum::app {

class LoginPage : public QWidget {
  Q_OBJECT
 public:
  explicit LoginPage(QWidget* parent = nullptr);

  void ShowRemembered(const RememberedLogin& login);
  // As typed, in GBK.
  text::GbkText UserName() const;
  text::GbkText Password() const;
  // What the login about to start leaves remembered.
  RememberedLogin ToRemember() const;
  // The line under the fields that says a login is under way.
  void ShowLoginRunning(bool running);

 Q_SIGNALS:
  void RegisterClicked();

 private:
  QLineEdit* edtUser;
  QLineEdit* edtPass;
  QCheckBox* chkrember;
  QLabel* Label6;
  QLabel* lblLoginRunning;
};

}  // namespace kestrum::app
