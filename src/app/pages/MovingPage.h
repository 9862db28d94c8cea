#pragma once
// The moving page: the item grid, the log, the totals and the move itself.
// The page is the MovingView of the UI thread; the move runs off it and
// reaches the page through WizardMovingView, while the repair and the grid's
// selection use the page directly.

#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AsyncTask.h"
#include "moving/DisplayStep.h"
#include "moving/MovingView.h"
#include "moving/PictureLedger.h"
#include "package/PackageLock.h"
#include "package/RunTables.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTextEdit;

namespace kestrum {
class HttpPhotoService;
class MoveWorker;
}  // namespace kestrum

namespace kestrum::app {

class UiCaller;
class WizardMovingView;

class MovingPage : public QWidget, public MovingView {
  Q_OBJECT
 public:
  MovingPage(RunTables& tables, UiCaller& ui, std::string serviceUrl, QWidget* parent = nullptr);
  ~MovingPage() override;

  // The window's buttons the move switches; before a move starts.
  void UseBarButtons(QPushButton* repairButton, QPushButton* nextButton);

  // The line that opens a move started from the album page; it heads the
  // log until that move ends.
  void ShowStartLine();
  // Each run takes its number of items in flight from this settings file,
  // and writes the report of every picture to reportFile (none when empty).
  // The settings file, the report's file beside the package's backup copy
  // (whose folder also keeps the move's journal), and the account the run
  // moves for. A new package starts with nothing taken over.
  void UseRunSettings(std::filesystem::path settingsFile, std::filesystem::path reportFile, std::string account);
  void StartMove();
  // A run whose package lock the caller already holds (the repair's).
  void StartMove(PackageLock held);
  // At once: the transfer in flight is cut short and a worker waiting for
  // the screen is let go; the screen serves no worker any more afterwards.
  void StopMove();
  bool IsMoving() const { return mover_.IsPending(); }

  // The repair question, then the chosen repair.
  void Repair();
  // row: of the grid's body, from 0.
  void BaobeiGridSelectCell(int row);

  void FillGrid();
  void ShowGridHeader();
  void ShowPercent(const PercentLine& line);
  void SetProgressMaximum(int maximum);

 private:
  // What the move shows; UI thread only.
  void SetEnabled(MovingControl control, bool enabled) override;
  void SetVisible(MovingControl control, bool visible) override;
  void ClearLog() override;
  void SelectRow(int row) override;
  void SetStatusCell(const GridCell& cell) override;
  void ShowDisplayStep(const DisplayStep& step) override;
  MessageAnswer ShowMessage(const MessageBoxRequest& box) override;
  QWidget* Control(MovingControl control);
  void WriteReport() const;
  // Enables the buttons the run gave back while it was still ending.
  void GiveBackButtons();
  // Empties the log for the next item, keeping the start line while its move runs.
  void RestartLog();
  // A line that heads the log until the run ends.
  void ShowRunningLine(const QString& line);
  void DropStartLine();
  void TrackSettled(int row, const std::string& cellText);

  RunTables& tables_;
  UiCaller& ui_;
  std::string serviceUrl_;
  std::filesystem::path settingsFile_;
  std::filesystem::path reportFile_;
  std::string account_;
  // What this package's runs moved: a repair takes it over, the report and
  // the grid read it.
  std::shared_ptr<PictureLedger> ledger_;
  std::vector<bool> settled_;  // per grid row: its cell shows a settled item
  int settledCount_ = 0;
  std::set<QWidget*> held_;  // buttons to enable once the run has ended
  bool repairing_ = false;
  std::optional<PackageLock> packageLock_;  // held from a run's start to its end
  QString startLine_;                       // the running line heading the log, empty when none
  QPushButton* btnrestart = nullptr;
  QPushButton* btnNext = nullptr;
  QTableWidget* BaobeiGrid;
  QTextEdit* memo1;
  QLabel* Label5;
  QLabel* lblstatus;
  QProgressBar* ProgressBar1;
  std::unique_ptr<WizardMovingView> view_;
  std::unique_ptr<HttpPhotoService> photoService_;
  std::unique_ptr<MoveWorker> worker_;
  AsyncTask mover_;
};

}  // namespace kestrum::app
