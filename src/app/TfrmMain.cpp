#include "app/TfrmMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <utility>

#include "app/ApplicationTitle.h"
#include "app/Dialogs.h"
#include "app/FileNames.h"
#include "app/QtUpgradeWindows.h"
#include "app/ScreenText.h"
#include "app/SupportBar.h"
#include "app/TfrmConfirmDir.h"
#include "app/UiCaller.h"
#include "app/WizardLoginView.h"
#include "app/pages/AlbumPage.h"
#include "app/pages/FinishPage.h"
#include "app/pages/InfoPage.h"
#include "app/pages/LoginPage.h"
#include "app/pages/MovingPage.h"
#include "app/pages/PackagePage.h"
#include "app/pages/PageParts.h"
#include "app/pages/SummaryPage.h"
#include "moving/AlbumSelection.h"
#include "moving/DisplayStep.h"
#include "moving/Login.h"
#include "moving/MovingTexts.h"
#include "output/MoveReport.h"
#include "output/RememberedLogin.h"
#include "output/SupportLinks.h"
#include "platform/SettingsStore.h"
#include "platform/TextCodec.h"
#include "upgrader/AutoUpgrader.h"

namespace kestrum::app {

TfrmMain::TfrmMain(RunTables& tables, WizardSetup setup, QWidget* parent)
    : QDialog(parent), tables_(tables), setup_(std::move(setup)), ui_(std::make_unique<UiCaller>(this)) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Kestrum数据包工具V") + QString::fromStdString(setup_.versionNumber));
  // Only the close box: without CustomizeWindowHint the desktop adds
  // minimise and maximise to a window whose pages have a fixed layout.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(797, 483);
  frmConfirmDir = new TfrmConfirmDir(this);
  BuildPages();
  BuildBottomBar();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  movingPage_->StopMove();
  ui_->Abandon();  // a worker waiting for the screen lets go
  if (upgrader_) upgrader::SetApplicationCloser({});
  upgrader_.reset();
  upgradeWindows_.reset();
  login_.reset();
  packagePage_->WaitForLoad();
}

bool TfrmMain::IsLoading() const {
  return packagePage_->IsLoading();
}

bool TfrmMain::IsMoving() const {
  return movingPage_->IsMoving();
}

void TfrmMain::BuildPages() {
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setGeometry(0, 0, 797, 420);
  loginPage_ = new LoginPage;
  packagePage_ = new PackagePage(tables_, *ui_, frmConfirmDir);
  summaryPage_ = new SummaryPage;
  albumPage_ = new AlbumPage;
  movingPage_ = new MovingPage(tables_, *ui_, setup_.config.serviceUrl);
  finishPage_ = new FinishPage(tables_, *ui_, frmConfirmDir);
  // In the order of WizardPage.
  for (QWidget* page : std::initializer_list<QWidget*>{new InfoPage, loginPage_, packagePage_, summaryPage_, albumPage_,
                                                       movingPage_, finishPage_})
    PageControl->addWidget(page);

  connect(loginPage_, &LoginPage::RegisterClicked, this, [this] { OpenPage(RegistrationPageUrl(setup_.config)); });
  connect(packagePage_, &PackagePage::TutorialClicked, this, [this] { OpenPage(TutorialPageUrl(setup_.config)); });
  connect(packagePage_, &PackagePage::LoadStarted, this, &TfrmMain::OnLoadStarted);
  connect(packagePage_, &PackagePage::LoadFinished, this, &TfrmMain::OnLoadFinished);
  connect(finishPage_, &FinishPage::HowToClicked, this, [this] { OpenPage(HowToSectionUrl(setup_.config)); });
  connect(finishPage_, &FinishPage::ExportFailed, this, [this] { btncancel->setText(QStringLiteral("关闭")); });
}

void TfrmMain::BuildBottomBar() {
  btnrestart = MakeButton(this, QStringLiteral("修复错误"), 380, 440, 90, 30, "btnrestart");
  btnPrevious = MakeButton(this, QStringLiteral("上一步"), 480, 440, 90, 30, "btnPrevious");
  btnNext = MakeButton(this, QStringLiteral("下一步"), 580, 440, 90, 30, "btnNext");
  btnNext->setDefault(true);
  btncancel = MakeButton(this, QStringLiteral("取消"), 690, 440, 90, 30, "btncancel");
  supportBar_ = new SupportBar(setup_.config, this);
  movingPage_->UseBarButtons(btnrestart, btnNext);

  connect(btnNext, &QPushButton::clicked, this, &TfrmMain::btnNextClick);
  connect(btnPrevious, &QPushButton::clicked, this, &TfrmMain::btnPreviousClick);
  connect(btncancel, &QPushButton::clicked, this, &QDialog::close);
  connect(btnrestart, &QPushButton::clicked, movingPage_, &MovingPage::Repair);
}

void TfrmMain::FormCreate() {
  StartUpdateCheck();
  loginView_ = std::make_unique<WizardLoginView>(
      this, *ui_, [this] { LoginDoneMessage(); }, [this] { ShowLoginBusy(false); });
  login_ = std::make_unique<LoginRunner>(tables_, *loginView_, setup_.config.serviceUrl);
  // Every step is done whatever an earlier one met: a damaged settings file
  // or a status host out of reach costs only its own part. What went wrong
  // is told once the window is on screen (ShowStartUpErrors).
  RememberedLogin remembered;  // field by field: a bad password setting still leaves the name filled in
  try {
    ReadRememberedLoginInto(platform::SettingsStore(setup_.settingsFile), remembered);
  } catch (const platform::SettingsError& e) {
    startUpErrors_ << SettingsFailure(e, QStringLiteral("记住的用户名和密码没有全部读出。"),
                                      QStringLiteral("记住的用户名和密码没有读出，请重新输入。"));
  } catch (const std::exception& e) {
    startUpErrors_ << QString::fromUtf8(e.what());
  }
  loginPage_->ShowRemembered(remembered);
  startUpErrors_ << supportBar_->LoadStatusPictures();
  if (const auto line = kestrum::RefreshPercent(tables_)) movingPage_->ShowPercent(*line);
  movingPage_->ShowGridHeader();
}

QString TfrmMain::SettingsFailure(const platform::SettingsError& e, const QString& unreadable,
                                  const QString& keptAside) {
  const QString detail = QStringLiteral("详细信息：") + QString::fromUtf8(e.what());
  if (!e.KeptAside().empty())
    return QStringLiteral("设置文件已损坏，已另存为：%1\n").arg(ScreenFileName(std::string_view(e.KeptAside()))) +
           keptAside + detail;
  return QStringLiteral("无法读写设置文件，") + unreadable + detail;
}

// In front of the window they belong to, each told once (both status
// pictures out of reach are one failure to the seller).
void TfrmMain::ShowStartUpErrors() {
  const QStringList errors = std::exchange(startUpErrors_, {});
  QStringList told;
  for (const QString& error : errors) {
    if (told.contains(error)) continue;
    told << error;
    Dialogs::Message(this, error, ApplicationTitle(), QMessageBox::Critical);
  }
}

// The window carries one upgrader. Nothing is shown unless a newer signed
// release is found: then the question, and on yes the progress window.
void TfrmMain::StartUpdateCheck() {
  if (!setup_.checkForUpdates) return;
  upgradeBox_ = std::make_unique<QtUpgraderMessageBox>(this);
  upgradeWindows_ = std::make_unique<QtUpgradeWindows>(this);
  upgrader_ = std::make_unique<upgrader::TauAutoUpgrader>(*ui_);
  // Its windows speak as the rest of the program, whatever the system's
  // language, unless the seller's system is set to Traditional Chinese.
  const auto own = upgrader::LanguageFromLocale(upgrader::SystemLocale());
  upgrader_->Wizard.SetLanguage(own == upgrader::TauAutoUpgraderLanguage::wlChineseTraditional
                                    ? own
                                    : upgrader::TauAutoUpgraderLanguage::wlChineseSimplified);
  upgrader_->VersionControl = upgrader::TauAutoUpgraderVersionControl::byNumber;
  upgrader_->VersionNumber = setup_.versionNumber;
  upgrader_->VersionDate = "05/10/2013";
  upgrader_->InfoFileURL = setup_.config.serviceUrl + "/update/updateinfo.inf";
  upgrader_->MessageBox = upgradeBox_.get();
  upgrader_->Windows = upgradeWindows_.get();
  upgrader_->ReplacementProgram = setup_.replacementProgram;
  if (!setup_.applicationFile.empty()) upgrader_->ApplicationFile = setup_.applicationFile;
  // What the upgrader writes an info file from; the check never reads it.
  upgrader_->InfoFile.Files = {setup_.config.serviceUrl + "/tool/zazeverovoz"};
  upgrader_->InfoFile.UpgradeMsg = "分割宝贝搬家工具\r\n按照每个宝贝进行搬家和显示进度\r\n404错误图片自动替换";
  // The replacement program waits for this process to end.
  upgrader::SetApplicationCloser([this] {
    if (CloseForUpgrade()) QCoreApplication::quit();
  });
  upgrader_->AfterLoad(setup_.arguments);
  upgrader_->CheckForUpdate(false);
}

void TfrmMain::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
    // Once the window is on screen, so the boxes stand in front of it.
    if (!startUpErrors_.isEmpty()) QMetaObject::invokeMethod(this, &TfrmMain::ShowStartUpErrors, Qt::QueuedConnection);
  }
}

void TfrmMain::FormShow() {
  SwitchToPage(tabpageLoginKestrum);
  FillSiteList(tables_, *albumPage_);
}

void TfrmMain::SwitchToPage(int index) {
  // A login still in flight counts only while its page is shown: its answer
  // must not take the wizard back, nor change the session under a move.
  if (index != tabpageLoginKestrum && login_) {
    login_->CancelPending();
    ShowLoginBusy(false);
  }
  PageControl->setCurrentIndex(index);
  UpdateButtons();
}

void TfrmMain::UpdateButtons() {
  btnrestart->hide();
  btncancel->setText(QStringLiteral("关闭"));
  switch (PageControl->currentIndex()) {
    case tabpageLoginKestrum:
      btnPrevious->hide();
      break;
    case tabpageMoving:
      btnPrevious->hide();
      btnNext->setText(QStringLiteral("下一步"));
      btnNext->setEnabled(false);
      break;
    case TabSheet1:
      btnNext->hide();
      btnNext->setText(QStringLiteral("处理其他"));
      btnNext->setEnabled(true);
      break;
    case tabpageSelect:
      btnPrevious->show();
      btnPrevious->setText(QStringLiteral("上一步"));
      btnNext->setText(QStringLiteral("开始搬家"));
      break;
    default:
      btnPrevious->show();
      btnPrevious->setText(QStringLiteral("上一步"));
      btnNext->setText(QStringLiteral("下一步"));
      break;
  }
}

void TfrmMain::btnNextClick() {
  // Enter reaches the default button only while it can be pressed.
  if (!btnNext->isVisible() || !btnNext->isEnabled()) return;
  switch (PageControl->currentIndex()) {
    case tabpageLoginKestrum:
      LoginNext();
      break;
    case tabpageLoginTaobao:
      if (tables_.csvFileName.empty()) {
        Dialogs::Message(this, QStringLiteral("请选择淘宝助理生成的CSV文件!"), QStringLiteral("错误"),
                         QMessageBox::Critical);
        return;
      }
      RefreshCounters();
      SwitchToPage(tabpageSelect);
      break;
    case tabpageSelect:
      SelectNext();
      break;
    case tabpageMoving:
      UpdateButtons();
      SwitchToPage(TabSheet1);
      break;
    default:
      break;
  }
}

void TfrmMain::btnPreviousClick() {
  switch (PageControl->currentIndex()) {
    case tabpageLoginTaobao:
      SwitchToPage(tabpageLoginKestrum);
      break;
    case tabpageSelect:
      SwitchToPage(tabpageLoginTaobao);  // the summary page is passed over
      break;
    default:
      break;
  }
}

void TfrmMain::LoginNext() {
  try {
    WriteRememberedLogin(platform::SettingsStore(setup_.settingsFile), loginPage_->ToRemember());
  } catch (const platform::SettingsError& e) {
    Dialogs::Message(this,
                     SettingsFailure(e, QStringLiteral("用户名和密码没有保存，登录没有开始。"),
                                     QStringLiteral("用户名和密码没有保存，登录没有开始，请再点一次\"下一步\"。")),
                     ApplicationTitle(), QMessageBox::Critical);
    return;
  } catch (const std::exception& e) {
    Dialogs::Message(this, QString::fromUtf8(e.what()), ApplicationTitle(), QMessageBox::Critical);
    return;
  }
  login_->Start(loginPage_->UserName().Bytes(), loginPage_->Password().Bytes());
  ShowLoginBusy(true);
}

void TfrmMain::ShowLoginBusy(bool busy) {
  if (busy == loginBusy_) return;
  loginBusy_ = busy;
  btnNext->setEnabled(!busy);
  if (busy)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
  loginPage_->ShowLoginRunning(busy);
}

void TfrmMain::LoginDoneMessage() {
  ShowLoginBusy(false);
  if (PageControl->currentIndex() != tabpageLoginKestrum) return;  // an answer that came too late
  {
    // The list shows the albums of the account that logged in last.
    const auto lock = login_->LockTables();
    albumPage_->ClearSiteItems();
    FillSiteList(tables_, *albumPage_);
  }
  SwitchToPage(tabpageLoginTaobao);
}

void TfrmMain::OnLoadStarted() {
  btnNext->setEnabled(false);
  btnPrevious->setEnabled(false);
}

void TfrmMain::OnLoadFinished(bool ok) {
  if (!ok) {
    const QString& failure = packagePage_->LoadFailure();
    Dialogs::Message(this, failure.isEmpty() ? QStringLiteral("csv文件格式不合法!") : failure, ApplicationTitle(),
                     QMessageBox::NoIcon);
    return;
  }
  movingPage_->FillGrid();
  packagePage_->ShowItemCount(tables_.baobeiCount);
  const std::filesystem::path& backup = packagePage_->BackupCopy();
  movingPage_->UseRunSettings(setup_.settingsFile, backup.empty() ? backup : ReportBesideBackup(backup),
                              text::Utf8FromGbk(loginPage_->UserName().Bytes()));  // as the command line has it
  btnNext->setEnabled(true);
  btnPrevious->setEnabled(true);
}

void TfrmMain::RefreshCounters() {
  const auto counters = kestrum::RefreshCounters(tables_);
  if (!counters) return;
  movingPage_->SetProgressMaximum(counters->total);
  summaryPage_->ShowCounters(*counters);
}

void TfrmMain::SelectNext() {
  if (!CollectSelectedSites(tables_, albumPage_->Choice())) {
    Dialogs::Message(this, ToScreen(text::GbkText(texts::kNoAlbumChosen)), QStringLiteral("提示信息"),
                     QMessageBox::Information);
    return;
  }
  if (packagePage_->BackupCopy().empty()) {
    // The move rewrites the package in place: not without a copy of it.
    Dialogs::Message(this, QStringLiteral("没有数据包的备份，搬家没有开始。请重新选择数据包。"), QStringLiteral("错误"),
                     QMessageBox::Critical);
    return;
  }
  movingPage_->ShowStartLine();
  SwitchToPage(tabpageMoving);
  movingPage_->StartMove();
}

void TfrmMain::reject() {
  close();
}

bool TfrmMain::CloseForUpgrade() {
  closingForUpgrade_ = true;
  const bool closed = close();
  // Kept open, the move goes on; the upgrade waits for the user's own quit.
  if (!closed) closingForUpgrade_ = false;
  return closed;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Closing for an upgrade the user has just agreed to is not asked again,
  // unless it would cut a move short: that was not what they agreed to.
  auto answer = QMessageBox::Yes;
  if (!closingForUpgrade_)
    answer = Dialogs::Message(this, QStringLiteral("您确定要退出数据包工具吗?"), QStringLiteral("提示信息"),
                              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  else if (movingPage_->IsMoving())
    answer = Dialogs::Message(this,
                              QStringLiteral("搬家还没有结束，现在重新启动会中断搬家。\n\n"
                                             "要中断搬家，现在完成升级吗？\n"
                                             "选“否”继续搬家：升级在您退出程序后完成，程序随后重新启动。"),
                              QStringLiteral("提示信息"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No);
  if (answer != QMessageBox::Yes) {
    event->ignore();
    return;
  }
  movingPage_->StopMove();
  event->accept();
}

}  // namespace kestrum::app
