#pragma once
// Asks for the user name and password of a protected update file.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kestrum::upgrader {
class UpgradeWindowsHost;
}

namespace kestrum::app {

class TauAutoUpgraderPasswordForm : public QDialog {
  Q_OBJECT
 public:
  TauAutoUpgraderPasswordForm(upgrader::UpgradeWindowsHost& upgrader, QWidget* owner = nullptr);

  // `refused`: the server has just refused what was typed for this file.
  void Prepare(bool refused = false);
  // Modal. True for OKBtn, which has stored both fields into the upgrader.
  bool Ask();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OKBtnClick();

  upgrader::UpgradeWindowsHost& upgrader_;
  QLabel* Image1;
  QLabel* Label1;
  QLabel* LRefused;  // the wizard's own line, shown after a refusal
  QWidget* BottomPanel;
  QLabel* UsernameLab;
  QLineEdit* UsernameEdit;
  QLabel* PasswordLab;
  QLineEdit* PasswordEdit;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

}  // namespace kestrum::app
