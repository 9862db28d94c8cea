#pragma once
// The wizard's main window: a page control switched only by Next, Previous
// and the login result, with the buttons and links below the pages.

#include <QDialog>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "package/RunTables.h"
#include "platform/Configuration.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QTreeWidget;

namespace kestrum {
class HttpPhotoService;
class LoginRunner;
class MoveWorker;
}  // namespace kestrum

namespace kestrum::app {

class TfrmConfirmDir;
class WizardLoginView;
class WizardMovingView;
class UiCaller;

// What the window needs from outside: where the services are and where the
// remembered login is kept (tests give a file of their own).
struct WizardSetup {
  platform::Configuration config;
  std::filesystem::path settingsFile;
  // Starts the update check without waiting for it; none is made when empty.
  std::function<void()> startUpdateCheck;
};

// Page indexes of the page control.
enum WizardPage {
  tabpageInfo = 0,
  tabpageLoginKestrum = 1,
  tabpageLoginTaobao = 2,
  TabPageMessage = 3,
  tabpageSelect = 4,
  tabpageMoving = 5,
  TabSheet1 = 6,
};

class TfrmMain : public QDialog {
  Q_OBJECT
 public:
  TfrmMain(RunTables& tables, WizardSetup setup, QWidget* parent = nullptr);
  ~TfrmMain() override;

  static QString ApplicationTitle();

  // Controls, named as the window's design names them.
  QStackedWidget* PageControl;
  QLineEdit* edtUser;
  QLineEdit* edtPass;
  QCheckBox* chkrember;
  QLabel* Label6;
  QLineEdit* edtfile;
  QPushButton* btnSelectFile;
  QLabel* Label25;
  QLabel* lbltotalcount;
  QLabel* lblsucccount;
  QLabel* lblfailcount;
  QLabel* lblnotdealcount;
  QRadioButton* radioAll;
  QRadioButton* radioSelectSite;
  QTreeWidget* siteList;
  QLabel* Label24;
  QTableWidget* BaobeiGrid;
  QTextEdit* memo1;
  QLabel* Label5;
  QLabel* lblstatus;
  QProgressBar* ProgressBar1;
  QPushButton* btnCreatePackage;
  QLabel* Label3;
  QPushButton* btnPrevious;
  QPushButton* btnNext;
  QPushButton* btncancel;
  QPushButton* btnrestart;
  QLabel* Label26;
  QLabel* ImageWangWang;
  QLabel* ImageQQ;
  TfrmConfirmDir* frmConfirmDir;

  void UpdateButtons();
  void SwitchToPage(int index);
  bool IsLoading() const { return loader_.joinable(); }
  bool IsMoving() const;

 public slots:
  void btnNextClick();
  void btnPreviousClick();
  void btnSelectFileClick();
  void radioAllClick();
  void radioSelectSiteClick();
  void btnCreatePackageClick();
  void btnrestartClick();
  void BaobeiGridSelectCell(int row);
  void ImageWangWangClick();
  void ImageQQClick();
  void Label25Click();
  void Label26Click();
  void Label3Click();
  void Label6Click();
  // The login worker's "login done": albums, package page, buttons.
  void LoginDoneMessage();

 signals:
  // The loader's reports, carried to the UI thread.
  void LoadProgress(int percent);
  void LoadFinished(bool ok);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPages();
  void BuildBottomBar();
  void FormCreate();
  void FormShow();
  void FillSiteList();
  void AddSiteItem(const QString& name);
  void OnLoadProgress(int percent);
  void OnLoadFinished(bool ok);
  void FillGrid();
  void RefreshPercent();
  void RefreshCounters();
  void JoinLoader();
  void LoginNext();
  void SelectNext();
  void StartMove();
  void StopMove();
  void LoadStatusPictures();
  void CreatePackage();
  bool RunExport(const QString& archive, bool replace);

  RunTables& tables_;
  WizardSetup setup_;
  std::unique_ptr<UiCaller> ui_;
  std::unique_ptr<WizardLoginView> loginView_;
  std::unique_ptr<LoginRunner> login_;
  QString lastArchive_;
  std::unique_ptr<WizardMovingView> movingView_;
  std::unique_ptr<HttpPhotoService> photoService_;
  std::unique_ptr<MoveWorker> worker_;
  std::thread moveThread;  // the run started last
  std::atomic<bool> moving_{false};
  bool shown_ = false;
  std::thread loader_;
  int lastReported_ = -1;
};

}  // namespace kestrum::app
