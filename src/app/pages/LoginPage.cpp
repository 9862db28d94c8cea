#include "app/pages/LoginPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "app/ScreenText.h"
#include "app/pages/PageParts.h"

namespace kestrum::app {

LoginPage::LoginPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tabpageLoginKestrum"));
  AddPicture(this, "login-background.jpg", 0, 0);
  MakeLabel(this, QStringLiteral("用户名称(&U):"), 420, 150, 100, 22);
  edtUser = new QLineEdit(this);
  edtUser->setObjectName(QStringLiteral("edtUser"));
  edtUser->setGeometry(520, 150, 200, 24);
  MakeLabel(this, QStringLiteral("密码(&P):"), 420, 190, 100, 22);
  edtPass = new QLineEdit(this);
  edtPass->setObjectName(QStringLiteral("edtPass"));
  edtPass->setGeometry(520, 190, 200, 24);
  edtPass->setEchoMode(QLineEdit::Password);
  edtPass->setMaxLength(32);
  chkrember = new QCheckBox(QStringLiteral("记住用户名密码"), this);
  chkrember->setObjectName(QStringLiteral("chkrember"));
  chkrember->setGeometry(520, 226, 200, 22);
  Label6 = MakeLink(this, QStringLiteral("注册帐号"), 728, 152, 64, 22, "Label6");
  connect(Label6, &QLabel::linkActivated, this, &LoginPage::RegisterClicked);
}

void LoginPage::ShowRemembered(const RememberedLogin& login) {
  edtUser->setText(ToScreen(text::GbkText(login.username)));
  edtPass->setText(ToScreen(text::GbkText(login.password)));
  chkrember->setChecked(login.remember);
}

text::GbkText LoginPage::UserName() const {
  return FromScreen(edtUser->text());
}

text::GbkText LoginPage::Password() const {
  return FromScreen(edtPass->text());
}

RememberedLogin LoginPage::ToRemember() const {
  RememberedLogin login;
  login.remember = chkrember->isChecked();
  if (login.remember) {
    login.username = UserName().Bytes();
    login.password = Password().Bytes();
  }
  return login;
}

}  // namespace kestrum::app
