/*
 * Builds the modal dialog the upgrader opens to ask for an HTTP user name and password for the
 * file named by its address. The constructor makes the widgets once; Prepare, called before each
 * Ask, sets the texts, fills the name from the upgrader's login data, clears the password and lays
 * everything out by the sizes of the texts. Ask runs the dialog and reports whether OK closed it.
 * OK writes both fields back into that same login data before accepting, so the upgrader reads
 * them once Ask returns.
 */
#include "app/TauAutoUpgraderPasswordForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/Dialogs.h"
#include "app/UpgradeFormParts.h"
#include "upgrader/UpgradeWindows.h"

namespace kestrum::app {
namespace {
// Least client width, the left edge of the labels, the height of the bottom panel and the least
// width of the edits; Prepare widens from these.
constexpr int kClientWidth = 297;
constexpr int kLabelLeft = 45;
constexpr int kPanelHeight = 98;
constexpr int kEditWidth = 157;
}  // namespace

TauAutoUpgraderPasswordForm::TauAutoUpgraderPasswordForm(upgrader::UpgradeWindowsHost& upgrader, QWidget* owner)
    : QDialog(owner), upgrader_(upgrader) {
  setObjectName(QStringLiteral("TauAutoUpgraderPasswordForm"));
  // A fixed-size dialog whose title bar shows only a close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  resize(kClientWidth, 141);

  // Icon, message and bottom panel come from the helper shared by the upgrader's forms.
  const MessageFormParts parts = MakeMessageFormParts(this, UpgradeIcon::Password, "Image1");
  Image1 = parts.icon;
  Label1 = parts.message;
  BottomPanel = parts.panel;
  // The red refusal line stays hidden until Prepare is told the last password was refused.
  LRefused = new QLabel(this);
  LRefused->setObjectName(QStringLiteral("LRefused"));
  LRefused->setTextFormat(Qt::PlainText);
  LRefused->setWordWrap(true);
  QPalette red = LRefused->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  LRefused->setPalette(red);
  LRefused->hide();
  UsernameLab = new QLabel(BottomPanel);
  UsernameLab->setObjectName(QStringLiteral("UsernameLab"));
  UsernameEdit = new QLineEdit(BottomPanel);
  UsernameEdit->setObjectName(QStringLiteral("UsernameEdit"));
  PasswordLab = new QLabel(BottomPanel);
  PasswordLab->setObjectName(QStringLiteral("PasswordLab"));
  PasswordEdit = new QLineEdit(BottomPanel);
  PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
  PasswordEdit->setEchoMode(QLineEdit::Password);
  PasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*" for each character
  UsernameLab->setBuddy(UsernameEdit);
  PasswordLab->setBuddy(PasswordEdit);

  OKBtn = new QPushButton(BottomPanel);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  // Default button, so Enter in either edit presses OK.
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &TauAutoUpgraderPasswordForm::OKBtnClick);
  CancelBtn = new QPushButton(BottomPanel);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Must run before each Ask: texts and geometry are recomputed every time, and the password is
// always cleared.
void TauAutoUpgraderPasswordForm::Prepare(bool refused) {
  setWindowTitle(UpgradeMessage(11));
  UsernameLab->setText(UpgradeMessage(12));
  PasswordLab->setText(UpgradeMessage(13));
  OKBtn->setText(UpgradeMessage(16));
  CancelBtn->setText(UpgradeMessage(17));
  UsernameEdit->setText(FromUtf8(upgrader_.Login().HTTPUsername));
  PasswordEdit->clear();

  // A long field name moves the edits right and the window grows with them.
  const int labelsWidth = std::max(UsernameLab->sizeHint().width(), PasswordLab->sizeHint().width());
  // Example: labels 60 wide give max(122, 45+60+6=111) = 122; labels 90 wide give 141.
  const int editLeft = std::max(122, kLabelLeft + labelsWidth + 6);
  const int okWidth = FitButtonWidth(OKBtn, 75);
  const int cancelWidth = FitButtonWidth(CancelBtn, 75);
  // With edits at 122 and both buttons 75 wide, all three terms are 297; edits at 141 make it
  // 141+157+18 = 316, leaving the edits 316-18-141 = 157 wide.
  const int width = std::max({kClientWidth, editLeft + kEditWidth + 18, 114 + okWidth + 15 + cancelWidth + 18});
  UsernameLab->setGeometry(kLabelLeft, 14, labelsWidth, UsernameLab->sizeHint().height());
  PasswordLab->setGeometry(kLabelLeft, 38, labelsWidth, PasswordLab->sizeHint().height());
  UsernameEdit->setGeometry(editLeft, 10, width - 18 - editLeft, 21);
  PasswordEdit->setGeometry(editLeft, 34, width - 18 - editLeft, 21);
  CancelBtn->setGeometry(width - 18 - cancelWidth, 68, cancelWidth, 23);
  // OK sits 15 pixels left of Cancel, both 18 from the right edge.
  OKBtn->setGeometry(CancelBtn->x() - 15 - okWidth, 68, okWidth, 23);

  // Message 29 of the upgrader, filled with the file's name.
  Label1->setText(FromUtf8(upgrader::FormatMessage(29, {upgrader_.FileNameFromURL()})));
  const int labelWidth = width - kLabelLeft - 18;
  const int labelHeight = Label1->heightForWidth(labelWidth);
  Label1->setGeometry(kLabelLeft, 5, labelWidth, labelHeight);

  int height = 5 + labelHeight + kPanelHeight;
  LRefused->setVisible(refused);
  if (refused) {
    LRefused->setText(WizardSentence("帐号或密码错误，请重新输入。", "帳號或密碼錯誤，請重新輸入。"));
    const int refusedHeight = LRefused->heightForWidth(labelWidth);
    LRefused->setGeometry(kLabelLeft, 5 + labelHeight + 4, labelWidth, refusedHeight);
    height += refusedHeight + 4;
  }
  // The panel always fills the last 98 pixels, under the message and any refusal line.
  BottomPanel->setGeometry(0, height - kPanelHeight, width, kPanelHeight);
  setFixedSize(width, height);
  // After a refusal the name is likely right: the password is what to type again.
  if (refused && !UsernameEdit->text().isEmpty())
    PasswordEdit->setFocus();
  else
    UsernameEdit->setFocus();
}

bool TauAutoUpgraderPasswordForm::Ask() {
  // Shown in place, not through Dialogs: tests type into the real fields.
  Dialogs::InFrontOfStayOnTop(*this);
  // Modal; true only when OKBtnClick accepted the dialog.
  return exec() == QDialog::Accepted;
}

void TauAutoUpgraderPasswordForm::keyPressEvent(QKeyEvent* event) {
  // Keys the helper does not take go to QDialog, which gives Enter to the default OK button and
  // Escape to reject.
  if (!PressMarkedButton(*this, *event)) QDialog::keyPressEvent(event);
}

// Writes into the login data the upgrader owns; toStdString gives UTF-8, and an empty field is
// stored empty.
void TauAutoUpgraderPasswordForm::OKBtnClick() {
  upgrader::TauLoginComponent& login = upgrader_.Login();
  login.HTTPUsername = UsernameEdit->text().toStdString();
  login.HTTPPassword = PasswordEdit->text().toStdString();
  accept();
}

}  // namespace kestrum::app
