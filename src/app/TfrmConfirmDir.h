#pragma once
// The small progress window shared by loading and export. Closing it only
// hides it; the work it reports on goes on.

#include <QDialog>

class QLabel;
class QProgressBar;

namespace kestrum::app {

class TfrmConfirmDir : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmConfirmDir(QWidget* owner);

  // "prefix" + percent + "%" in the label and the percent on the bar.
  void ShowPercent(const QString& prefix, int percent);

 private:
  QLabel* labelTitle;
  QProgressBar* ProgressBar1;
};

}  // namespace kestrum::app
