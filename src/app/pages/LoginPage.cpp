/*
 * Builds the login page and converts between its fields and GBK bytes. ShowRemembered fills the
 * fields from a stored login, UserName and Password read them back, and ToRemember gives what to
 * store. The password field is masked and has a typing limit. The running line starts hidden until
 * ShowLoginRunning shows it.
 */
#include "app/pages/LoginPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "app/ScreenText.h"
#include "app/pages/PageParts.h"

namespace kestrum::app {

namespace {
// This is the longest password the field accepts from typing. ShowRemembered may raise the field's
// limit above it.
constexpr int kPasswordTypingLimit = 32;
}  // namespace

LoginPage::LoginPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tabpageLoginKestrum"));
  AddPicture(this, "login-background.jpg", 0, 0);
  QLabel* userLabel = MakeLabel(this, QStringLiteral("用户名称(&U):"), 420, 150, 100, 22);
  edtUser = new QLineEdit(this);
  userLabel->setBuddy(edtUser);  // shows U as the shortcut instead of a literal "&"
  edtUser->setObjectName(QStringLiteral("edtUser"));
  edtUser->setGeometry(520, 150, 200, 24);
  QLabel* passLabel = MakeLabel(this, QStringLiteral("密码(&P):"), 420, 190, 100, 22);
  edtPass = new QLineEdit(this);
  passLabel->setBuddy(edtPass);
  edtPass->setObjectName(QStringLiteral("edtPass"));
  edtPass->setGeometry(520, 190, 200, 24);
  edtPass->setEchoMode(QLineEdit::Password);
  // Each masked character is drawn with the character whose code is given here.
  edtPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*" for each character
  edtPass->setMaxLength(kPasswordTypingLimit);
  chkrember = new QCheckBox(QStringLiteral("记住用户名密码"), this);
  chkrember->setObjectName(QStringLiteral("chkrember"));
  chkrember->setGeometry(520, 226, 200, 22);
  Label6 = MakeLink(this, QStringLiteral("注册帐号"), 728, 152, 64, 22, "Label6");
  connect(Label6, &QLabel::linkActivated, this, &LoginPage::RegisterClicked);
  lblLoginRunning = MakeLabel(this, QStringLiteral("正在登录，请稍候..."), 520, 254, 260, 22, "lblLoginRunning");
  lblLoginRunning->hide();
}

void LoginPage::ShowLoginRunning(bool running) {
  lblLoginRunning->setVisible(running);
}

void LoginPage::ShowRemembered(const RememberedLogin& login) {
  edtUser->setText(ToScreen(text::GbkText(login.username)));
  // The limit is for typing: a longer remembered password is filled in whole.
  const QString password = ToScreen(text::GbkText(login.password));
  // A 40-character stored password raises the limit to 40, while a 10-character one leaves it at
  // 32. Without this, setText would cut the longer one short.
  edtPass->setMaxLength(std::max<int>(kPasswordTypingLimit, static_cast<int>(password.size())));
  edtPass->setText(password);
  chkrember->setChecked(login.remember);
}

text::GbkText LoginPage::UserName() const {
  // The screen text is converted back to GBK bytes, the form the login and the stored settings
  // take.
  return FromScreen(edtUser->text());
}

text::GbkText LoginPage::Password() const {
  return FromScreen(edtPass->text());
}

RememberedLogin LoginPage::ToRemember() const {
  RememberedLogin login;
  login.remember = chkrember->isChecked();
  // When remember is off, the name and password keep their default-constructed values, so nothing
  // typed is stored.
  if (login.remember) {
    login.username = UserName().Bytes();
    login.password = Password().Bytes();
  }
  return login;
}

}  // namespace kestrum::app
