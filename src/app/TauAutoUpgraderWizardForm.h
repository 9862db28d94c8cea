#pragma once
// The upgrade's progress window: the download of the new files, then the
// finished state. It is not modal; the main window keeps working meanwhile.
// Closing it by any way but FinishBtn asks first; it frees itself once closed.

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QFrame;

namespace kestrum::upgrader {
class UpgradeWindowsHost;
struct UpgradeProgress;
}  // namespace kestrum::upgrader

namespace kestrum::app {

class TauAutoUpgraderWizardForm : public QWidget {
  Q_OBJECT
 public:
  explicit TauAutoUpgraderWizardForm(upgrader::UpgradeWindowsHost& upgrader);

  // Fills the window from the upgrader's settings and shows it, beside
  // `mainWindow` when that is on screen.
  void Prepare(const QWidget* mainWindow = nullptr);
  void UpdateProgress(const upgrader::UpgradeProgress& progress);
  void ShowFinishedState();
  // Closes it without the question, and without telling the upgrader.
  void Dismiss();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FinishBtnClick();
  void CancelBtnClick();
  // Places everything for the font and the texts; the groups are
  // groupWidth wide.
  void LayOut(int groupWidth);
  void Place(const QWidget* mainWindow);
  int WidestLine() const;
  void ShowFileUrl();

  upgrader::UpgradeWindowsHost& upgrader_;
  enum class Closing { Ask, Finish, Dismiss } closing_ = Closing::Ask;
  bool finished_ = false;
  QString fileUrl_;  // whole, whatever the line shows

  QFrame* Panel1;
  QLabel* Image1;
  QLabel* WizardTitle;
  QLabel* AfterNote;
  QGroupBox* LCurrentFile;
  QLabel* LDownloadingFileFrom;
  QLineEdit* FileURL;
  QLabel* LFileSize;
  QLabel* LTransferRate;
  QLabel* LEstimatedTime;
  QProgressBar* ProgressCurrentFile;
  QGroupBox* LAllFiles;
  QLabel* AllDownloading;
  QProgressBar* ProgressAllFiles;
  QFrame* Bevel1;
  QLabel* AboutShadow;
  QLabel* AboutLabel;
  QPushButton* FinishBtn;
  QPushButton* CancelBtn;
};

}  // namespace kestrum::app
