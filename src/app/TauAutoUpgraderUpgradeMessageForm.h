#pragma once
// The question whether to install a newer version now or later.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

namespace kestrum::app {

class TauAutoUpgraderUpgradeMessageForm : public QDialog {
  Q_OBJECT
 public:
  explicit TauAutoUpgraderUpgradeMessageForm(QWidget* owner = nullptr);

  // Fills the window for the info file's message (maybe empty).
  void Prepare(const std::string& message);
  // Runs it modally: true for YesBtn; LaterBtn, Esc and the close box say no.
  bool Ask();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* Icon;
  QLabel* Label1;
  QWidget* BottomPanel;
  QPushButton* YesBtn;
  QPushButton* LaterBtn;
};

}  // namespace kestrum::app
