#include "app/TfrmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <chrono>

#include "app/Dialogs.h"
#include "app/PagePictures.h"
#include "app/ScreenText.h"
#include "app/TfrmConfirmDir.h"
#include "app/Tfrmrepaire.h"
#include "app/UiCall.h"
#include "app/WizardMovingView.h"
#include "moving/AlbumSelection.h"
#include "moving/DisplayStep.h"
#include "moving/HttpPhotoService.h"
#include "moving/Login.h"
#include "moving/MoveWorker.h"
#include "moving/MovingTexts.h"
#include "moving/Repair.h"
#include "output/PackageExport.h"
#include "output/RememberedLogin.h"
#include "output/StatusPicture.h"
#include "output/SupportLinks.h"
#include "package/PackageLoader.h"
#include "platform/SettingsStore.h"
#include "platform/TextCodec.h"

namespace kestrum::app {
namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h, const char* name = nullptr) {
  auto* label = new QLabel(text, parent);
  if (name) label->setObjectName(name);
  label->setGeometry(x, y, w, h);
  return label;
}

// A label that opens a page when clicked.
QLabel* MakeLink(QWidget* parent, const QString& text, int x, int y, int w, int h, const char* name) {
  QLabel* label = MakeLabel(parent, "<a href=\"#\">" + text.toHtmlEscaped() + "</a>", x, y, w, h, name);
  label->setCursor(Qt::PointingHandCursor);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  return label;
}

QString Utf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// The login worker's reports. The error box waits on the login thread; the
// "login done" is posted like a window message.
class WizardLoginView : public LoginView {
 public:
  WizardLoginView(TfrmMain* window, UiCaller& ui) : window_(window), ui_(ui) {}
  void ShowLoginError(const std::string& message) override {
    ui_.Call([this, text = ToScreen(message)] {
      Dialogs::Message(window_, text, QStringLiteral("错误"), QMessageBox::Critical);
    });
  }
  void LoginDone() override { QMetaObject::invokeMethod(window_, &TfrmMain::LoginDoneMessage, Qt::QueuedConnection); }

 private:
  TfrmMain* window_;
  UiCaller& ui_;
};

QString TfrmMain::ApplicationTitle() {
  return QStringLiteral("Kestrum搬家工具");
}

TfrmMain::TfrmMain(RunTables& tables, WizardSetup setup, QWidget* parent)
    : QDialog(parent), tables_(tables), setup_(std::move(setup)), ui_(std::make_unique<UiCaller>(this)) {
  setObjectName("frmMain");
  setWindowTitle(QStringLiteral("Kestrum数据包工具V3.0.4"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(797, 483);
  BuildPages();
  BuildBottomBar();

  connect(this, &TfrmMain::LoadProgress, this, &TfrmMain::OnLoadProgress, Qt::QueuedConnection);
  connect(this, &TfrmMain::LoadFinished, this, &TfrmMain::OnLoadFinished, Qt::QueuedConnection);
  FormCreate();
}

TfrmMain::~TfrmMain() {
  StopMove();
  ui_->Abandon();  // a worker waiting for the screen lets go
  login_.reset();
  JoinLoader();
}

bool TfrmMain::IsMoving() const {
  return moving_.load();
}

void TfrmMain::SelectNext() {
  AlbumChoice choice;
  choice.allPictures = !radioSelectSite->isChecked();
  for (int i = 0; i < siteList->topLevelItemCount(); ++i)
    choice.ticked.push_back(siteList->topLevelItem(i)->checkState(0) == Qt::Checked);
  if (!CollectSelectedSites(tables_, choice)) {
    Dialogs::Message(this, ToScreen(texts::kNoAlbumChosen), QStringLiteral("提示信息"), QMessageBox::Information);
    return;
  }
  memo1->append(ToScreen(texts::kMovingStartedLine));
  SwitchToPage(tabpageMoving);
  StartMove();
}

void TfrmMain::StartMove() {
  if (moveThread.joinable()) moveThread.join();  // the last run has ended: its buttons led here
  // A stopped service stays stopped, so every run gets its own.
  photoService_ = std::make_unique<HttpPhotoService>(setup_.config.serviceUrl);
  worker_ = std::make_unique<MoveWorker>(tables_, *photoService_, *movingView_);
  moving_ = true;
  moveThread = std::thread([this] {
    worker_->Run();
    moving_ = false;
  });
}

void TfrmMain::StopMove() {
  if (!moveThread.joinable()) return;
  // At once: the transfer in flight is cut short, and a worker waiting for
  // the screen is let go, since this thread will not serve it any more.
  worker_->Stop();
  ui_->Abandon();
  moveThread.join();
}

void TfrmMain::btnrestartClick() {
  Tfrmrepaire dialog(this);
  const int result = Dialogs::Exec(dialog);
  const RepairChoice choice = result == Tfrmrepaire::kRepair   ? RepairChoice::Retry
                              : result == Tfrmrepaire::kDelete ? RepairChoice::Delete
                                                               : RepairChoice::Cancel;
  if (ApplyRepairChoice(tables_, *movingView_, choice)) StartMove();
}

void TfrmMain::BaobeiGridSelectCell(int row) {
  if (IsMoving()) return;
  if (const auto step = kestrum::BaobeiGridSelectCell(tables_, row + 1)) WizardMovingView::Show(this, *step);
}

void TfrmMain::BuildPages() {
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName("PageControl");
  PageControl->setGeometry(0, 0, 797, 420);

  auto addPage = [&](const char* name) {
    auto* page = new QWidget;
    page->setObjectName(name);
    PageControl->addWidget(page);
    return page;
  };

  auto addPicture = [](QWidget* page, const char* file, int x, int y) {
    auto* label = new QLabel(page);
    label->setPixmap(PagePicture(file));
    label->move(x, y);
    label->adjustSize();
    label->lower();
    return label;
  };

  QWidget* info = addPage("tabpageInfo");
  addPicture(info, "intro-1.jpg", 6, 10);
  addPicture(info, "intro-2.jpg", 401, 10);

  QWidget* login = addPage("tabpageLoginKestrum");
  addPicture(login, "login-background.jpg", 0, 0);
  MakeLabel(login, QStringLiteral("用户名称(&U):"), 420, 150, 100, 22);
  edtUser = new QLineEdit(login);
  edtUser->setObjectName("edtUser");
  edtUser->setGeometry(520, 150, 200, 24);
  MakeLabel(login, QStringLiteral("密码(&P):"), 420, 190, 100, 22);
  edtPass = new QLineEdit(login);
  edtPass->setObjectName("edtPass");
  edtPass->setGeometry(520, 190, 200, 24);
  edtPass->setEchoMode(QLineEdit::Password);
  edtPass->setMaxLength(32);
  chkrember = new QCheckBox(QStringLiteral("记住用户名密码"), login);
  chkrember->setObjectName("chkrember");
  chkrember->setGeometry(520, 226, 200, 22);
  Label6 = MakeLink(login, QStringLiteral("注册帐号"), 728, 152, 64, 22, "Label6");

  QWidget* package = addPage("tabpageLoginTaobao");
  addPicture(package, "banner-package.jpg", 0, 0);
  edtfile = new QLineEdit(package);
  edtfile->setObjectName("edtfile");
  edtfile->setReadOnly(true);
  edtfile->setGeometry(60, 180, 540, 26);
  btnSelectFile = new QPushButton(QStringLiteral("选择csv文件"), package);
  btnSelectFile->setObjectName("btnSelectFile");
  btnSelectFile->setAutoDefault(false);
  btnSelectFile->setGeometry(610, 179, 120, 28);
  Label25 = MakeLink(package, QStringLiteral("提示：不知道如何导出CSV文件请看教程。"), 60, 220, 400, 22, "Label25");

  QWidget* message = addPage("TabPageMessage");
  MakeLabel(message, QStringLiteral("发现上一次未完成的搬家记录："), 60, 100, 400, 22);
  MakeLabel(message, QStringLiteral("搬家宝贝总数："), 80, 140, 120, 22);
  MakeLabel(message, QStringLiteral("成 功："), 80, 170, 120, 22);
  MakeLabel(message, QStringLiteral("失败："), 80, 200, 120, 22);
  MakeLabel(message, QStringLiteral("未处理："), 80, 230, 120, 22);
  lbltotalcount = MakeLabel(message, "0", 200, 140, 100, 22, "lbltotalcount");
  lblsucccount = MakeLabel(message, "0", 200, 170, 100, 22, "lblsucccount");
  lblfailcount = MakeLabel(message, "0", 200, 200, 100, 22, "lblfailcount");
  lblnotdealcount = MakeLabel(message, "0", 200, 230, 100, 22, "lblnotdealcount");
  MakeLabel(message, QStringLiteral("点击继续搬家，继续执行上一次未完成的搬家。点击重新搬家，重新选择要搬家的图片。"),
            60, 270, 680, 22);

  QWidget* select = addPage("tabpageSelect");
  addPicture(select, "banner-select.jpg", 0, 0);
  radioAll = new QRadioButton(QStringLiteral("自动处理数据包里的图片（推荐）"), select);
  radioAll->setObjectName("radioAll");
  radioAll->setGeometry(40, 90, 600, 24);
  radioAll->setStyleSheet("color: green; font-weight: bold;");
  radioSelectSite =
      new QRadioButton(QStringLiteral("手工选择,工具将只处理数据包里存放在选中相册中的图片(不推荐)"), select);
  radioSelectSite->setObjectName("radioSelectSite");
  radioSelectSite->setGeometry(40, 120, 600, 24);
  radioSelectSite->setStyleSheet("color: grey; font-weight: bold;");
  siteList = new QTreeWidget(select);
  siteList->setObjectName("siteList");
  siteList->setGeometry(60, 150, 500, 230);
  siteList->setHeaderLabels({QStringLiteral("相册列表")});
  siteList->setRootIsDecorated(false);
  siteList->hide();
  Label24 = MakeLabel(select, QStringLiteral("没有列出您的相册？选择搬店铺中的所有图片，或联系客服旺旺"), 60, 385, 600,
                      22, "Label24");
  Label24->hide();
  connect(radioAll, &QRadioButton::clicked, this, &TfrmMain::radioAllClick);
  connect(radioSelectSite, &QRadioButton::clicked, this, &TfrmMain::radioSelectSiteClick);

  QWidget* moving = addPage("tabpageMoving");
  addPicture(moving, "banner-moving.jpg", 0, 0);
  BaobeiGrid = new QTableWidget(0, 2, moving);
  BaobeiGrid->setObjectName("BaobeiGrid");
  BaobeiGrid->setGeometry(8, 60, 781, 200);
  BaobeiGrid->setColumnWidth(0, 639);
  BaobeiGrid->setColumnWidth(1, 86);
  BaobeiGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  BaobeiGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  BaobeiGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  BaobeiGrid->verticalHeader()->hide();
  MakeLabel(moving, QStringLiteral("处理结果:"), 8, 264, 100, 20, "Label1");
  memo1 = new QTextEdit(moving);
  memo1->setObjectName("memo1");
  memo1->setReadOnly(true);
  memo1->setGeometry(8, 284, 781, 100);
  memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Label5 = MakeLabel(moving, QStringLiteral("正在处理:"), 8, 390, 500, 22, "Label5");
  Label5->setStyleSheet("font-weight: bold;");
  lblstatus = MakeLabel(moving, QString(), 520, 390, 260, 22, "lblstatus");
  ProgressBar1 = new QProgressBar(moving);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(8, 30, 781, 20);
  ProgressBar1->hide();

  QWidget* last = addPage("TabSheet1");
  addPicture(last, "banner-finish.jpg", 0, 0);
  addPicture(last, "finish-picture.jpg", 0, 56);
  btnCreatePackage = new QPushButton(QStringLiteral("导出分销数据包"), last);
  btnCreatePackage->setObjectName("btnCreatePackage");
  btnCreatePackage->setAutoDefault(false);
  btnCreatePackage->setGeometry(298, 364, 200, 36);
  Label3 = MakeLink(last, QStringLiteral("点击查看操作方法>>"), 512, 371, 200, 22, "Label3");
}

void TfrmMain::BuildBottomBar() {
  btnrestart = new QPushButton(QStringLiteral("修复错误"), this);
  btnrestart->setObjectName("btnrestart");
  btnrestart->setAutoDefault(false);
  btnrestart->setGeometry(380, 440, 90, 30);
  btnPrevious = new QPushButton(QStringLiteral("上一步"), this);
  btnPrevious->setObjectName("btnPrevious");
  btnPrevious->setAutoDefault(false);
  btnPrevious->setGeometry(480, 440, 90, 30);
  btnNext = new QPushButton(QStringLiteral("下一步"), this);
  btnNext->setObjectName("btnNext");
  btnNext->setDefault(true);
  btnNext->setGeometry(580, 440, 90, 30);
  btncancel = new QPushButton(QStringLiteral("取消"), this);
  btncancel->setObjectName("btncancel");
  btncancel->setAutoDefault(false);
  btncancel->setGeometry(690, 440, 90, 30);
  Label26 = MakeLink(this, QStringLiteral("搬家教程及常见问题"), 12, 446, 150, 22, "Label26");
  ImageWangWang = MakeLabel(this, QString(), 170, 444, 78, 22, "ImageWangWang");
  ImageWangWang->setCursor(Qt::PointingHandCursor);
  ImageQQ = MakeLabel(this, QString(), 256, 442, 74, 25, "ImageQQ");
  ImageQQ->setCursor(Qt::PointingHandCursor);

  connect(btnNext, &QPushButton::clicked, this, &TfrmMain::btnNextClick);
  connect(btnPrevious, &QPushButton::clicked, this, &TfrmMain::btnPreviousClick);
  connect(btncancel, &QPushButton::clicked, this, &QDialog::close);
  connect(btnSelectFile, &QPushButton::clicked, this, &TfrmMain::btnSelectFileClick);
  connect(btnCreatePackage, &QPushButton::clicked, this, &TfrmMain::btnCreatePackageClick);
  connect(btnrestart, &QPushButton::clicked, this, &TfrmMain::btnrestartClick);
  connect(BaobeiGrid, &QTableWidget::cellClicked, this, [this](int row, int) { BaobeiGridSelectCell(row); });
  connect(Label25, &QLabel::linkActivated, this, &TfrmMain::Label25Click);
  connect(Label26, &QLabel::linkActivated, this, &TfrmMain::Label26Click);
  connect(Label3, &QLabel::linkActivated, this, &TfrmMain::Label3Click);
  connect(Label6, &QLabel::linkActivated, this, &TfrmMain::Label6Click);
  ImageWangWang->installEventFilter(this);
  ImageQQ->installEventFilter(this);
}

void TfrmMain::FormCreate() {
  if (setup_.startUpdateCheck) setup_.startUpdateCheck();
  loginView_ = std::make_unique<WizardLoginView>(this, *ui_);
  movingView_ = std::make_unique<WizardMovingView>(this, *ui_);
  login_ = std::make_unique<LoginRunner>(tables_, *loginView_, setup_.config.serviceUrl);
  frmConfirmDir = new TfrmConfirmDir(this);
  try {
    const RememberedLogin remembered = ReadRememberedLogin(platform::SettingsStore(setup_.settingsFile));
    edtUser->setText(ToScreen(remembered.username));
    edtPass->setText(ToScreen(remembered.password));
    chkrember->setChecked(remembered.remember);
    LoadStatusPictures();
  } catch (const std::exception& e) {
    // As an unhandled error of window creation: shown, and the rest of the
    // set-up is skipped; the window still opens and works.
    Dialogs::Message(this, Utf8(e.what()), ApplicationTitle(), QMessageBox::Critical);
    return;
  }
  RefreshPercent();
  BaobeiGrid->setHorizontalHeaderLabels({QStringLiteral("宝贝标题"), QStringLiteral("状态")});
}

void TfrmMain::LoadStatusPictures() {
  StatusPictureClient client;
  for (auto [url, label] : {std::pair{WangwangStatusPictureUrl(setup_.config), ImageWangWang},
                            std::pair{QqStatusPictureUrl(setup_.config), ImageQQ}}) {
    const GifPicture gif = client.LoadStatusPicture(url);
    QPixmap picture;
    picture.loadFromData(reinterpret_cast<const uchar*>(gif.data.data()), static_cast<uint>(gif.data.size()), "GIF");
    label->setPixmap(picture);
  }
}

void TfrmMain::ImageWangWangClick() {
  Dialogs::OpenUrl(Utf8(WangwangChatPageUrl(setup_.config)));
}
void TfrmMain::ImageQQClick() {
  Dialogs::OpenUrl(Utf8(QqChatLink(setup_.config)));
}
void TfrmMain::Label25Click() {
  Dialogs::OpenUrl(Utf8(TutorialPageUrl(setup_.config)));
}
void TfrmMain::Label26Click() {
  Dialogs::OpenUrl(Utf8(TutorialPageUrl(setup_.config)));
}
void TfrmMain::Label3Click() {
  Dialogs::OpenUrl(Utf8(HowToSectionUrl(setup_.config)));
}
void TfrmMain::Label6Click() {
  Dialogs::OpenUrl(Utf8(RegistrationPageUrl(setup_.config)));
}

void TfrmMain::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmMain::FormShow() {
  SwitchToPage(tabpageLoginKestrum);
  FillSiteList();
}

void TfrmMain::SwitchToPage(int index) {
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

void TfrmMain::LoginNext() {
  RememberedLogin login;
  login.remember = chkrember->isChecked();
  if (login.remember) {
    login.username = FromScreen(edtUser->text());
    login.password = FromScreen(edtPass->text());
  }
  try {
    WriteRememberedLogin(platform::SettingsStore(setup_.settingsFile), login);
  } catch (const std::exception& e) {
    Dialogs::Message(this, Utf8(e.what()), ApplicationTitle(), QMessageBox::Critical);
    return;
  }
  login_->Start(FromScreen(edtUser->text()), FromScreen(edtPass->text()));
}

void TfrmMain::btnCreatePackageClick() {
  CreatePackage();
}

void TfrmMain::CreatePackage() {
  for (;;) {
    if (!IsCompletePackage(DerivePackagePaths(tables_.csvFileName))) {
      Dialogs::Message(this, ToScreen(kIncompletePackageMessage), windowTitle(), QMessageBox::NoIcon);
      return;
    }
    const QString initial = lastArchive_.isEmpty() ? QStringLiteral("数据包") : lastArchive_;
    const QString archive = Dialogs::SaveFileName(this, QStringLiteral("zip (*.zip)"), QStringLiteral("zip"), initial);
    if (archive.isEmpty()) return;
    lastArchive_ = archive;
    bool replace = false;
    if (QFileInfo::exists(archive)) {
      const auto answer = Dialogs::Message(this, ToScreen(kArchiveExistsQuestion), QStringLiteral("提示信息"),
                                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
      if (answer != QMessageBox::Yes) continue;  // choose again
      replace = true;
    }
    RunExport(archive, replace);
    return;
  }
}

namespace {

// Carries the export's reports to the progress window.
class ExportProgressWindow : public ExportProgress {
 public:
  explicit ExportProgressWindow(TfrmConfirmDir* window) : window_(window) {}
  void FilePercentDone(int percent) override { Show(percent); }
  void TotalPercentDone(int percent) override { Show(percent); }

 private:
  void Show(int percent) {
    if (percent == last_.exchange(percent)) return;
    QMetaObject::invokeMethod(
        window_, [w = window_, percent] { w->ShowPercent(QStringLiteral("正在生成数据包..."), percent); },
        Qt::QueuedConnection);
  }
  TfrmConfirmDir* window_;
  std::atomic<int> last_{-1};
};

}  // namespace

bool TfrmMain::RunExport(const QString& archive, bool replace) {
  // The archive is written on a thread of its own while this loop keeps the
  // windows painting; the button waits for the export to end.
  btnCreatePackage->setEnabled(false);
  frmConfirmDir->ShowPercent(QStringLiteral("正在生成数据包..."), 0);
  frmConfirmDir->show();
  ExportProgressWindow progress(frmConfirmDir);
  ExportResult result;
  QEventLoop loop;
  std::thread worker([&] {
    result = ExportPackage(tables_.csvFileName, QFile::encodeName(archive).toStdString(), replace, &progress);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  QCoreApplication::processEvents();  // the last progress reports
  frmConfirmDir->hide();
  btnCreatePackage->setEnabled(true);
  if (result.status == ExportStatus::Done) {
    Dialogs::Message(this, ToScreen(kExportDoneMessage), windowTitle(), QMessageBox::NoIcon);
    return true;
  }
  Dialogs::Message(this, ToScreen(result.message), windowTitle(), QMessageBox::NoIcon);
  btncancel->setText(QStringLiteral("关闭"));
  return false;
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

void TfrmMain::LoginDoneMessage() {
  {
    const auto lock = login_->LockTables();
    FillSiteList();
  }
  SwitchToPage(tabpageLoginTaobao);
}

void TfrmMain::FillSiteList() {
  if (siteList->topLevelItemCount() > 0) return;
  radioAll->setChecked(true);
  radioAllClick();
  for (const auto& site : tables_.websiteList) AddSiteItem(ToScreen(site.siteName));
}

void TfrmMain::AddSiteItem(const QString& name) {
  auto* item = new QTreeWidgetItem(siteList, {name});
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
  siteList->repaint();
}

void TfrmMain::radioSelectSiteClick() {
  const bool chosen = radioSelectSite->isChecked();
  siteList->setVisible(chosen);
  Label24->hide();
}

void TfrmMain::radioAllClick() {
  const bool chosen = radioSelectSite->isChecked();
  siteList->setVisible(chosen);
  Label24->setVisible(chosen);
}

void TfrmMain::btnSelectFileClick() {
  // One load at a time works on the tables: a second choice waits for the first.
  if (IsLoading()) return;
  const QString path = Dialogs::OpenFileName(this, QStringLiteral("csv (*.csv)"), QStringLiteral("csv"));
  if (path.isEmpty()) return;
  btnNext->setEnabled(false);
  btnPrevious->setEnabled(false);
  btnSelectFile->setEnabled(false);
  tables_.csvFileName = QFile::encodeName(path).toStdString();
  const std::filesystem::path programFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  BackupPackage(tables_.csvFileName, BackupFolder(programFolder), std::chrono::system_clock::now());
  edtfile->setText(path);
  frmConfirmDir->ShowPercent(QStringLiteral("正在加载数据包..."), 0);
  frmConfirmDir->show();
  lastReported_ = -1;
  JoinLoader();
  loader_ = std::thread([this] {
    bool ok = false;
    try {
      ok = LoadPackage(tables_, [this](int percent) {
        // Only changes cross to the UI thread: a large package has millions of fields.
        if (percent != lastReported_) {
          lastReported_ = percent;
          emit LoadProgress(percent);
        }
      });
    } catch (const std::exception&) {
      ok = false;
    }
    emit LoadFinished(ok);
  });
}

void TfrmMain::OnLoadProgress(int percent) {
  frmConfirmDir->ShowPercent(QStringLiteral("正在加载数据包..."), percent);
}

void TfrmMain::OnLoadFinished(bool ok) {
  JoinLoader();
  btnSelectFile->setEnabled(true);
  frmConfirmDir->hide();
  if (!ok) {
    Dialogs::Message(this, QStringLiteral("csv文件格式不合法!"), ApplicationTitle(), QMessageBox::NoIcon);
    return;
  }
  FillGrid();
  btnNext->setEnabled(true);
  btnPrevious->setEnabled(true);
}

void TfrmMain::FillGrid() {
  BaobeiGrid->setRowCount(tables_.baobeiCount);
  for (int k = 0; k < tables_.baobeiCount; ++k) {
    auto& item = tables_.baobeiList[static_cast<size_t>(k)];
    item.repairCount = 0;
    BaobeiGrid->setItem(k, 0, new QTableWidgetItem(ToScreen(item.title)));
    BaobeiGrid->setItem(k, 1, new QTableWidgetItem(QString()));
    BaobeiGrid->item(k, 1)->setTextAlignment(Qt::AlignCenter);
  }
}

void TfrmMain::RefreshPercent() {
  const auto line = kestrum::RefreshPercent(tables_);
  if (!line) return;
  ProgressBar1->setMaximum(line->maximum);
  ProgressBar1->setValue(line->position);
  lblstatus->setText(ToScreen(line->text));
}

void TfrmMain::RefreshCounters() {
  const auto counters = kestrum::RefreshCounters(tables_);
  if (!counters) return;
  ProgressBar1->setMaximum(counters->total);
  lbltotalcount->setText(QString::number(counters->total));
  lblsucccount->setText(QString::number(counters->success));
  lblfailcount->setText(QString::number(counters->failed));
  lblnotdealcount->setText(QString::number(counters->notDealt));
}

void TfrmMain::reject() {
  close();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == ImageWangWang) ImageWangWangClick();
    if (watched == ImageQQ) ImageQQClick();
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  const auto answer = Dialogs::Message(this, QStringLiteral("您确定要退出数据包工具吗?"), QStringLiteral("提示信息"),
                                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer != QMessageBox::Yes) {
    event->ignore();
    return;
  }
  StopMove();
  event->accept();
}

void TfrmMain::JoinLoader() {
  if (loader_.joinable()) loader_.join();
}

}  // namespace kestrum::app
