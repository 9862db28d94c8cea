#include "app/TauAutoUpgraderUpgradeMessageForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/ApplicationTitle.h"
#include "app/UpgradeFormParts.h"
#include "upgrader/UpgraderMessages.h"

namespace kestrum::app {
namespace {
constexpr int kClientWidth = 318;
constexpr int kLabelLeft = 45;
constexpr int kLabelRightMargin = 5;  // the outer width less 11, less the frame
constexpr int kPanelHeight = 45;
}  // namespace

TauAutoUpgraderUpgradeMessageForm::TauAutoUpgraderUpgradeMessageForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TauAutoUpgraderUpgradeMessageForm"));
  // On top of the user's work and taking the keyboard, so Enter, Esc, Y and L
  // answer it rather than the window behind.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  resize(kClientWidth, 119);

  const MessageFormParts parts = MakeMessageFormParts(this, UpgradeIcon::Question, "Icon");
  Icon = parts.icon;
  Label1 = parts.message;
  BottomPanel = parts.panel;

  YesBtn = new QPushButton(BottomPanel);
  YesBtn->setObjectName(QStringLiteral("YesBtn"));
  YesBtn->setDefault(true);
  connect(YesBtn, &QPushButton::clicked, this, &QDialog::accept);

  LaterBtn = new QPushButton(BottomPanel);
  LaterBtn->setObjectName(QStringLiteral("LaterBtn"));
  connect(LaterBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TauAutoUpgraderUpgradeMessageForm::Prepare(const std::string& message) {
  setWindowTitle(UpgradeMessage(0));
  YesBtn->setText(UpgradeMessage(14));
  LaterBtn->setText(UpgradeMessage(19));

  // Long button texts push the window wider rather than being cut.
  const int yesWidth = FitButtonWidth(YesBtn, 75);
  const int laterWidth = FitButtonWidth(LaterBtn, 75);
  const int laterLeft = std::max(167, 78 + yesWidth + 14);
  const int width = std::max(kClientWidth, laterLeft + laterWidth + 8);
  YesBtn->setGeometry(78, 13, yesWidth, 23);
  LaterBtn->setGeometry(laterLeft, 13, laterWidth, 23);

  const std::string framed = message.empty() ? message : "\n" + message + "\n";
  Label1->setText(FromUtf8(upgrader::FormatMessage(23, {ApplicationTitle().toStdString(), framed})));
  const int labelWidth = width - kLabelLeft - kLabelRightMargin;
  const int labelHeight = Label1->heightForWidth(labelWidth);
  Label1->setGeometry(kLabelLeft, 5, labelWidth, labelHeight);

  const int height = 5 + labelHeight + kPanelHeight;
  BottomPanel->setGeometry(0, height - kPanelHeight, width, kPanelHeight);
  setFixedSize(width, height);
}

bool TauAutoUpgraderUpgradeMessageForm::Ask() {
  // Shown in place, not through Dialogs: tests answer with the window's own
  // keys and buttons.
  YesBtn->setFocus();
  return exec() == QDialog::Accepted;
}

void TauAutoUpgraderUpgradeMessageForm::keyPressEvent(QKeyEvent* event) {
  if (!PressMarkedButton(*this, *event)) QDialog::keyPressEvent(event);
}

}  // namespace kestrum::app
