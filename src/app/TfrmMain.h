#pragma once
// The wizard's main window: a page control switched only by Next, Previous
// and the login result, with the buttons and links below the pages. The
// pages are classes of their own; the window navigates between them and
// wires them to each other and to the workers.

#include <QDialog>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package/RunTables.h"
#include "platform/Configuration.h"

class QPushButton;
class QStackedWidget;

namespace kestrum {
class LoginRunner;
}
namespace kestrum::upgrader {
class TauAutoUpgrader;
}
namespace kestrum::platform {
class SettingsError;
}

namespace kestrum::app {

class AlbumPage;
class FinishPage;
class LoginPage;
class MovingPage;
class PackagePage;
class SummaryPage;
class SupportBar;
class TfrmConfirmDir;
class QtUpgradeWindows;
class QtUpgraderMessageBox;
class UiCaller;
class WizardLoginView;

// What the window needs from outside: where the services are and where the
// remembered login is kept (tests give a file of their own).
struct WizardSetup {
  platform::Configuration config;
  std::filesystem::path settingsFile;
  // The update check at start-up against the service's update folder; the
  // program turns it on, tests that do not look at it leave it off.
  bool checkForUpdates = false;
  // The running version, compared with the published one.
  std::string versionNumber = "3.0.4";
  // The command-line arguments ("/afterupgrade" after an upgrade).
  std::vector<std::string> arguments;
  // The replacement program the upgrade writes out (built into the program).
  std::string_view replacementProgram;
  // The program file an upgrade replaces; empty: this process's own.
  std::string applicationFile;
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

  void UpdateButtons();
  void SwitchToPage(int index);
  bool IsLoading() const;
  bool IsMoving() const;

  // The login worker's "login done": albums, package page, buttons.
  void LoginDoneMessage();
  // Closes for an upgrade the user has agreed to; asks first only when a move
  // would be cut short. False when the user keeps the window open.
  bool CloseForUpgrade();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildBottomBar();
  void BuildPages();
  void FormCreate();
  void ShowStartUpErrors();
  // The seller's sentence for a settings file that cannot be used: what it
  // cost when the file is unusable, or when it was damaged and put aside.
  static QString SettingsFailure(const platform::SettingsError& e, const QString& unreadable, const QString& keptAside);
  void StartUpdateCheck();
  void FormShow();
  void btnNextClick();
  void btnPreviousClick();
  void LoginNext();
  // While a login runs: a busy sign, and no Next that could start another.
  void ShowLoginBusy(bool busy);
  void SelectNext();
  void OnLoadStarted();
  void OnLoadFinished(bool ok);
  void RefreshCounters();

  RunTables& tables_;
  WizardSetup setup_;
  std::unique_ptr<UiCaller> ui_;
  std::unique_ptr<WizardLoginView> loginView_;
  std::unique_ptr<LoginRunner> login_;
  std::unique_ptr<QtUpgraderMessageBox> upgradeBox_;
  std::unique_ptr<QtUpgradeWindows> upgradeWindows_;
  std::unique_ptr<upgrader::TauAutoUpgrader> upgrader_;
  bool shown_ = false;
  bool closingForUpgrade_ = false;
  bool loginBusy_ = false;
  QStringList startUpErrors_;

  QStackedWidget* PageControl;
  LoginPage* loginPage_;
  PackagePage* packagePage_;
  SummaryPage* summaryPage_;
  AlbumPage* albumPage_;
  MovingPage* movingPage_;
  FinishPage* finishPage_;
  QPushButton* btnPrevious;
  QPushButton* btnNext;
  QPushButton* btncancel;
  QPushButton* btnrestart;
  SupportBar* supportBar_;
  TfrmConfirmDir* frmConfirmDir;
};

}  // namespace kestrum::app
