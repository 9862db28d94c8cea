#pragma once
// The repair question: try the failed pictures again, replace them, or
// leave everything as it is.

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace kestrum::app {

class Tfrmrepaire : public QDialog {
  Q_OBJECT
 public:
  // The dialog's results.
  static constexpr int kRepair = 1;
  static constexpr int kCancel = 2;
  static constexpr int kDelete = 6;

  explicit Tfrmrepaire(QWidget* owner);

 protected:
  void reject() override;

 private:
  QRadioButton* radiorepaire;
  QRadioButton* radiodelete;
  QLabel* Label1;
  QLabel* Label2;
  QPushButton* btnPrevious;  // "确定"
  QPushButton* btnNext;      // "取消", the default button
  int chosen_ = kRepair;
};

}  // namespace kestrum::app
