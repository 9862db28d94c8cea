// The wizard's pages, buttons and loading, driven through the real window.

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTextLayout>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <functional>

#include "HeldLoginService.h"
#include "HeldLoopbackServer.h"
#include "TestSupport.h"
#include "UpgradeWindowsSupport.h"
#include "app/ApplicationTitle.h"
#include "app/ChineseFonts.h"
#include "app/Dialogs.h"
#include "app/PagePictures.h"
#include "app/QtTranslations.h"
#include "app/SingleInstance.h"
#include "app/TfrmConfirmDir.h"
#include "app/TfrmMain.h"
#include "app/Tfrmrepaire.h"
#include "app/pages/MovingPage.h"
#include "output/RememberedLogin.h"
#include "package/PackageFormat.h"
#include "package/PackageLoader.h"
#include "platform/SettingsStore.h"
#include "service/PhotoService.h"
#include "service/ServiceConfig.h"

using namespace kestrum;
using namespace kestrum::app;

// The stand-in photo service in this process, on a free loopback port.
class StandIn {
 public:
  StandIn()
      : service_(service::ParseServiceConfig(R"({"accounts": [{"user": "demo", "password": "demo",
                   "albums": [{"id": "1001", "name": "连衣裙", "pictures": ["*dress*"]},
                              {"id": "1002", "name": "衬衫", "pictures": ["*shirt*"]}]}],
                   "staticFolders": [{"urlPath": "/pictures", "folder": ")" KESTRUM_DEMO_DIR R"(/pictures"}]})",
                                             dir_.path()),
                 dir_ / "data") {
    service_.Start("127.0.0.1", 0);
  }
  ~StandIn() { service_.Stop(); }
  std::string Url() const { return service_.BaseUrl(); }
  uint64_t Transfers() const { return service_.Transfers(); }

 private:
  test::TempDir dir_;
  service::PhotoService service_;
};

// The real window with its controls found by their names, as the tests
// reach them; a control that cannot be found stops the run.
template <typename T>
T* Named(QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(QLatin1String(name));
  if (!child) qFatal("no control named %s", name);
  return child;
}

using DialogAct = std::function<void(QDialog&)>;
Q_DECLARE_METATYPE(DialogAct)

class Wizard : public TfrmMain {
 public:
  Wizard(RunTables& tables, WizardSetup setup) : TfrmMain(tables, std::move(setup)) {}

  QStackedWidget* const PageControl = Named<QStackedWidget>(this, "PageControl");
  QLineEdit* const edtUser = Named<QLineEdit>(this, "edtUser");
  QLineEdit* const edtPass = Named<QLineEdit>(this, "edtPass");
  QCheckBox* const chkrember = Named<QCheckBox>(this, "chkrember");
  QLabel* const Label6 = Named<QLabel>(this, "Label6");
  QLineEdit* const edtfile = Named<QLineEdit>(this, "edtfile");
  QPushButton* const btnSelectFile = Named<QPushButton>(this, "btnSelectFile");
  QRadioButton* const radioAll = Named<QRadioButton>(this, "radioAll");
  QRadioButton* const radioSelectSite = Named<QRadioButton>(this, "radioSelectSite");
  QTreeWidget* const siteList = Named<QTreeWidget>(this, "siteList");
  QLabel* const Label24 = Named<QLabel>(this, "Label24");
  QTableWidget* const BaobeiGrid = Named<QTableWidget>(this, "BaobeiGrid");
  QTextEdit* const memo1 = Named<QTextEdit>(this, "memo1");
  QLabel* const Label5 = Named<QLabel>(this, "Label5");
  QLabel* const lblstatus = Named<QLabel>(this, "lblstatus");
  QPushButton* const btnCreatePackage = Named<QPushButton>(this, "btnCreatePackage");
  QLabel* const Label3 = Named<QLabel>(this, "Label3");
  QPushButton* const btnPrevious = Named<QPushButton>(this, "btnPrevious");
  QPushButton* const btnNext = Named<QPushButton>(this, "btnNext");
  QPushButton* const btncancel = Named<QPushButton>(this, "btncancel");
  QPushButton* const btnrestart = Named<QPushButton>(this, "btnrestart");
  QLabel* const Label26 = Named<QLabel>(this, "Label26");
  QLabel* const ImageWangWang = Named<QLabel>(this, "ImageWangWang");
  QLabel* const ImageQQ = Named<QLabel>(this, "ImageQQ");
  TfrmConfirmDir* const frmConfirmDir = Named<TfrmConfirmDir>(this, "frmConfirmDir");

  // A click on a row of the item grid, from 0.
  void BaobeiGridSelectCell(int row) { Q_EMIT BaobeiGrid->cellClicked(row, 0); }
};

class WizardTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<StandIn> standIn_;
  std::unique_ptr<test::TempDir> home_;

  // The demo package with its pictures served by the stand-in, in dir; with
  // a missing picture, the first item's second picture cannot be had.
  std::string MakeDemoPackage(const test::TempDir& dir, bool missingPicture = false) const {
    std::string text = test::ReadFile(KESTRUM_DEMO_DIR "/shop-template.txt");
    if (missingPicture) text.replace(text.find("dress-2.jpg"), 11, "missing.jpg");
    for (auto [from, to] : {std::pair<std::string, std::string>{"{{PICTURES}}", standIn_->Url() + "/pictures"},
                            {"{{LOCAL}}", KESTRUM_DEMO_DIR "/local"}})
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to);
    const std::string csv = (dir / "shop.csv").string();
    WriteUnicodeText(csv, test::G(text), true);
    std::filesystem::copy(KESTRUM_DEMO_DIR "/shop", dir / "shop");
    return csv;
  }

  // Logs in as the demo account and loads the package: the album page shows.
  void LoginAndLoad(Wizard& w, const std::string& csv) {
    w.edtUser->setText(QStringLiteral("demo"));
    w.edtPass->setText(QStringLiteral("demo"));
    w.btnNext->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.PageControl->currentIndex(), int(tabpageLoginTaobao), 10000);
    Dialogs::SetNextFileName(QString::fromStdString(csv));
    w.btnSelectFile->click();
    WaitForLoad(w);
    w.btnNext->click();
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageSelect));
  }

  // A window that has logged in, loaded the demo package and started its move.
  struct MovingWizard {
    test::TempDir dir;
    std::string csv;
    RunTables tables;
    std::unique_ptr<Wizard> w;
  };
  std::unique_ptr<MovingWizard> StartDemoMove(bool missingPicture = false) {
    auto m = std::make_unique<MovingWizard>();
    m->csv = MakeDemoPackage(m->dir, missingPicture);
    m->w = std::make_unique<Wizard>(m->tables, Setup());
    m->w->show();
    LoginAndLoad(*m->w, m->csv);
    m->w->btnNext->click();  // "开始搬家"
    return m;
  }

  WizardSetup Setup(const std::string& serviceUrl = {}) const {
    WizardSetup setup;
    setup.config.serviceUrl = serviceUrl.empty() ? standIn_->Url() : serviceUrl;
    setup.settingsFile = *home_ / "kestrummove.conf";
    return setup;
  }

  // Waits until the loader has reported its end to the window.
  static void WaitForLoad(Wizard& w) {
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsLoading() && w.btnSelectFile->isEnabled(), 10000);
  }

 private Q_SLOTS:
  void initTestCase() { standIn_ = std::make_unique<StandIn>(); }
  void cleanupTestCase() { standIn_.reset(); }
  void init() {
    Dialogs::ResetForTests();
    home_ = std::make_unique<test::TempDir>();
  }
  void cleanup() {
    const QStringList unused = Dialogs::UnusedScript();
    QVERIFY2(unused.isEmpty(), qPrintable(QStringLiteral("scripted but never asked: ") + unused.join(u',')));
  }

  void StartsOnTheLoginPage() {
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Kestrum数据包工具V3.0.4"));
    QCOMPARE(w.size(), QSize(797, 483));
    // The close box alone: the desktop offers no minimise or maximise.
    QVERIFY(w.windowFlags().testFlag(Qt::CustomizeWindowHint));
    QVERIFY(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginKestrum));
    QVERIFY(!w.btnPrevious->isVisible());
    QVERIFY(!w.btnrestart->isVisible());
    QCOMPARE(w.btncancel->text(), QStringLiteral("关闭"));
    QVERIFY(w.radioAll->isChecked());
    QVERIFY(!w.siteList->isVisible());
    QCOMPARE(w.lblstatus->text(), QStringLiteral("(处理百分比:0%)"));
    QCOMPARE(w.BaobeiGrid->horizontalHeaderItem(0)->text(), QStringLiteral("宝贝标题"));
    QCOMPARE(w.BaobeiGrid->horizontalHeaderItem(1)->text(), QStringLiteral("状态"));
  }

  void ButtonsFollowThePage_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("previousShown");
    QTest::addColumn<QString>("nextText");
    QTest::addColumn<bool>("nextShown");
    QTest::addColumn<bool>("nextEnabled");
    QTest::newRow("package") << int(tabpageLoginTaobao) << true << QStringLiteral("下一步") << true << true;
    QTest::newRow("albums") << int(tabpageSelect) << true << QStringLiteral("开始搬家") << true << true;
    QTest::newRow("moving") << int(tabpageMoving) << false << QStringLiteral("下一步") << true << false;
    QTest::newRow("finish") << int(TabSheet1) << false << QStringLiteral("处理其他") << false << true;
  }
  void ButtonsFollowThePage() {
    QFETCH(int, page);
    QFETCH(bool, previousShown);
    QFETCH(QString, nextText);
    QFETCH(bool, nextShown);
    QFETCH(bool, nextEnabled);
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    w.SwitchToPage(page);
    QCOMPARE(w.btnPrevious->isVisible(), previousShown);
    QCOMPARE(w.btnNext->text(), nextText);
    QCOMPARE(w.btnNext->isVisible(), nextShown);
    QCOMPARE(w.btnNext->isEnabled(), nextEnabled);
    QCOMPARE(w.btncancel->text(), QStringLiteral("关闭"));
  }

  void LoginDoneGoesToThePackagePageWithTheAlbums() {
    RunTables tables;
    tables.websiteList = {{"1", test::G("春装"), "0"}, {"2", test::G("夏装"), "0"}};
    Wizard w(tables, Setup());
    w.show();
    w.LoginDoneMessage();
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginTaobao));
    QCOMPARE(w.siteList->topLevelItemCount(), 2);
    QCOMPARE(w.siteList->topLevelItem(1)->text(0), QStringLiteral("夏装"));
    // Another account's login from the login page shows its own albums.
    w.SwitchToPage(tabpageLoginKestrum);
    tables.websiteList = {{"3", "x", "0"}};
    w.LoginDoneMessage();
    QCOMPARE(w.siteList->topLevelItemCount(), 1);
    QCOMPARE(w.siteList->topLevelItem(0)->text(0), QStringLiteral("x"));
    // An answer that reaches another page changes nothing.
    tables.websiteList = {{"4", "y", "0"}, {"5", "z", "0"}};
    w.LoginDoneMessage();
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginTaobao));
    QCOMPARE(w.siteList->topLevelItemCount(), 1);
  }

  // A login held back by the service while the wizard has gone on: its late
  // answer neither takes the wizard back nor touches the session, the albums
  // or the package.
  void ALateLoginAnswerChangesNothing_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("package page") << int(tabpageLoginTaobao);
    QTest::newRow("album page") << int(tabpageSelect);
    QTest::newRow("moving page") << int(tabpageMoving);
  }
  void ALateLoginAnswerChangesNothing() {
    QFETCH(int, page);
    test::HeldLoginService service;
    RunTables tables;
    tables.sessionId = "S0";
    tables.websiteList = {{"1", test::G("春装"), "0"}};
    tables.csvFileName = "/tmp/shop.csv";
    Wizard w(tables, Setup(service.Url()));
    w.show();
    QCoreApplication::processEvents();  // the start-up's box: the status pictures this service lacks
    const size_t shownBefore = Dialogs::Messages().size();
    w.edtUser->setText(QStringLiteral("demo"));
    w.edtPass->setText(QStringLiteral("demo"));
    w.btnNext->click();  // the login waits at the service
    w.SwitchToPage(page);
    service.Release();
    QTest::qWait(300);
    QCOMPARE(w.PageControl->currentIndex(), page);
    QCOMPARE(tables.sessionId, std::string("S0"));
    QCOMPARE(tables.websiteList.size(), size_t(1));
    QCOMPARE(tables.csvFileName, std::filesystem::path("/tmp/shop.csv"));
    QCOMPARE(Dialogs::Messages().size(), shownBefore);
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);  // the login was given up with its page
  }

  // While a login waits for the service the page says so, the cursor is
  // busy and Next cannot start another; its answer ends all three.
  void LoginShowsThatItRuns() {
    test::HeldLoginService service;
    RunTables tables;
    Wizard w(tables, Setup(service.Url()));
    w.show();
    auto* running = Named<QLabel>(&w, "lblLoginRunning");
    QVERIFY(!running->isVisible());
    w.edtUser->setText(QStringLiteral("demo"));
    w.btnNext->click();
    QVERIFY(running->isVisible());
    QCOMPARE(running->text(), QStringLiteral("正在登录，请稍候..."));
    QCOMPARE(w.cursor().shape(), Qt::BusyCursor);
    QVERIFY(!w.btnNext->isEnabled());
    QTest::keyClick(&w, Qt::Key_Return);  // Enter starts no second login
    service.Release();
    QTRY_COMPARE_WITH_TIMEOUT(w.PageControl->currentIndex(), int(tabpageLoginTaobao), 10000);
    QCOMPARE(tables.sessionId, std::string("S1"));
    QVERIFY(w.btnNext->isEnabled());
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    w.SwitchToPage(tabpageLoginKestrum);
    QVERIFY(!running->isVisible());
  }

  // Chinese text is drawn from a Simplified Chinese face whatever the
  // system's language: 骨 and 直 have other shapes in the Japanese one.
  void ChineseTextTakesASimplifiedChineseFace() {
    const QFont standard = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(standard); });
    PreferSimplifiedChineseFonts(*qApp);
    for (const QFont& font : {QApplication::font(), WithSimplifiedChinese(QFont(QStringLiteral("Times New Roman")))}) {
      QTextLayout layout(QStringLiteral("骨直"), font);
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      const QList<QGlyphRun> runs = layout.glyphRuns();
      QVERIFY(!runs.isEmpty());
      for (const QGlyphRun& run : runs) QCOMPARE(run.rawFont().familyName(), QStringLiteral("Noto Sans CJK SC"));
    }
    // On Windows its own UI face comes first, so a Windows in another language
    // never falls back to a Japanese face; the Linux faces stay behind it.
    const QStringList linux = SimplifiedChineseFaces(FaceSystem::Other);
    QCOMPARE(SimplifiedChineseFaces(FaceSystem::Windows),
             QStringList({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei")}) + linux);
    QCOMPARE(WithSimplifiedChinese(QFont(QStringLiteral("Times New Roman"))).families(),
             QStringList(QStringLiteral("Times New Roman")) + linux);
  }

  // Qt's own buttons and dialogs speak Chinese; the login labels lead to
  // their fields; a long remembered password is filled in whole.
  void QtTextsAndLoginFields() {
    QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No);
    for (const auto button : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No}) {
      const QString text = box.button(button)->text();
      QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(text));
    }
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    for (const char* name : {"lookInLabel", "fileNameLabel"}) {
      const QString text = Named<QLabel>(&dialog, name)->text();
      QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(text));
    }

    const std::string longPassword(40, 'p');
    WriteRememberedLogin(platform::SettingsStore(*home_ / "kestrummove.conf"), {"demo", longPassword, true});
    RunTables tables;
    Wizard w(tables, Setup());
    for (const auto& [label, field] : {std::pair{QStringLiteral("用户名称(&U):"), static_cast<QWidget*>(w.edtUser)},
                                       std::pair{QStringLiteral("密码(&P):"), static_cast<QWidget*>(w.edtPass)}}) {
      QLabel* found = nullptr;
      for (QLabel* l : w.findChildren<QLabel*>())
        if (l->text() == label) found = l;
      QVERIFY(found);
      QCOMPARE(found->buddy(), field);
    }
    QCOMPARE(w.edtPass->text().size(), qsizetype(40));
  }

  void NextWithoutAPackageIsRefused() {
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    w.SwitchToPage(tabpageLoginTaobao);
    w.btnNext->click();
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginTaobao));
    QCOMPARE(Dialogs::Messages().size(), size_t(1));
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("请选择淘宝助理生成的CSV文件!"));
    QCOMPARE(Dialogs::Messages().back().caption, QStringLiteral("错误"));
  }

  void LoadingFillsTheGridAndNextSkipsTheSummaryPage() {
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    w.SwitchToPage(tabpageLoginTaobao);
    Dialogs::SetNextFileName(QStringLiteral(KESTRUM_DEMO_DIR "/shop.csv"));
    w.btnSelectFile->click();
    WaitForLoad(w);
    QVERIFY(!w.frmConfirmDir->isVisible());
    QCOMPARE(w.edtfile->text(), QStringLiteral(KESTRUM_DEMO_DIR "/shop.csv"));
    QCOMPARE(w.BaobeiGrid->rowCount(), 3);
    QCOMPARE(w.BaobeiGrid->item(2, 0)->text(), QStringLiteral("陶瓷茶具套装 家用"));  // as the seller wrote it
    QCOMPARE(Named<QLabel>(&w, "lblItemCount")->text(), QStringLiteral("共3个宝贝"));
    QVERIFY(w.btnNext->isEnabled());
    w.btnNext->click();
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageSelect));
    w.btnPrevious->click();
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginTaobao));
  }

  void ABadPackageKeepsTheButtonsDisabled_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("no column line") << QByteArray("no column line\r\n") << QStringLiteral("csv文件格式不合法!");
    // A byte behind a closing quote would be lost: the seller learns where.
    const std::string columns =
        test::G("编号\t宝贝名称\t宝贝描述\t价格\t备注_padding_so_the_line_is_longer_than_eighty_bytes\r\n");
    QTest::newRow("stray character behind a quote")
        << QByteArray::fromStdString(columns + test::G("1\t\"t\"尾\td\t2\tn\r\n"))
        << QStringLiteral("数据包格式错误：第2行第6列，引号后应为分隔符");
  }

  void ABadPackageKeepsTheButtonsDisabled() {
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    test::TempDir dir;
    test::WriteFile(dir / "bad.csv", file.toStdString());
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    w.SwitchToPage(tabpageLoginTaobao);
    Dialogs::SetNextFileName(QString::fromStdString((dir / "bad.csv").string()));
    w.btnSelectFile->click();
    WaitForLoad(w);
    QCOMPARE(Dialogs::Messages().back().text, message);
    QCOMPARE(Dialogs::Messages().back().caption, app::ApplicationTitle());
    QVERIFY(!w.btnNext->isEnabled());
    QVERIFY(!w.btnPrevious->isEnabled());
    QCOMPARE(QByteArray::fromStdString(test::ReadFile(dir / "bad.csv")), file);
  }

  void CancellingTheOpenDialogChangesNothing() {
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    w.SwitchToPage(tabpageLoginTaobao);
    Dialogs::SetNextFileName(QString());
    w.btnSelectFile->click();
    QVERIFY(w.btnNext->isEnabled());
    QVERIFY(w.edtfile->text().isEmpty());
    QVERIFY(tables.csvFileName.empty());
  }

  void AlbumRadiosShowAndHideTheList() {
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    w.SwitchToPage(tabpageSelect);
    w.radioSelectSite->click();
    QVERIFY(w.siteList->isVisible());
    QVERIFY(!w.Label24->isVisible());
    w.radioAll->click();
    QVERIFY(!w.siteList->isVisible());
    QVERIFY(!w.Label24->isVisible());
  }

  void PagePicturesDecode_data() {
    QTest::addColumn<bool>("decodes");
    for (const char* name : {"login-background.jpg", "banner-package.jpg", "banner-select.jpg", "banner-moving.jpg",
                             "banner-finish.jpg", "finish-picture.jpg", "intro-1.jpg", "intro-2.jpg"})
      QTest::newRow(name) << true;
    QTest::newRow("missing.jpg") << false;
  }
  void PagePicturesDecode() {
    QFETCH(bool, decodes);
    const QPixmap picture = PagePicture(QLatin1String(QTest::currentDataTag()));
    QCOMPARE(!picture.isNull(), decodes);
    QCOMPARE(picture.width() > 0, decodes);
  }

  // With KESTRUM_SCREENSHOT_DIR set, saves every page the wizard shows, for
  // the user guide.
  void Screenshots() {
    const QString dir = qEnvironmentVariable("KESTRUM_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("KESTRUM_SCREENSHOT_DIR not set");
    InstallQtTranslations(*QCoreApplication::instance());  // as the program does
    PreferSimplifiedChineseFonts(*qApp);
    auto save = [&](QWidget& widget, const char* name) {
      QCoreApplication::processEvents();
      QVERIFY(widget.grab().save(QDir(dir).filePath(QLatin1String(name))));
    };
    test::TempDir work;
    const std::string csv = MakeDemoPackage(work, true);  // the repair shows
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    w.edtUser->setText(QStringLiteral("demo"));
    w.edtPass->setText(QStringLiteral("demo"));
    save(w, "1-login.png");
    LoginAndLoad(w, csv);
    w.btnPrevious->click();
    save(w, "2-package.png");
    w.btnNext->click();
    w.radioSelectSite->click();
    w.siteList->topLevelItem(0)->setCheckState(0, Qt::Checked);
    save(w, "3-albums.png");
    w.radioAll->click();
    w.btnNext->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsMoving() && w.btnNext->isEnabled(), 30000);
    w.BaobeiGrid->selectRow(0);
    w.BaobeiGridSelectCell(0);
    save(w, "4-moving.png");
    Tfrmrepaire repair(&w);
    repair.show();
    save(repair, "5-repair.png");
    repair.close();
    w.btnNext->click();
    save(w, "6-export.png");
    w.frmConfirmDir->ShowPercent(QStringLiteral("正在生成数据包..."), 42);
    w.frmConfirmDir->show();
    save(*w.frmConfirmDir, "7-progress.png");
    w.frmConfirmDir->hide();

    {
      test::HeldLoginService service;
      RunTables otherTables;
      Wizard loggingIn(otherTables, Setup(service.Url()));
      loggingIn.show();
      loggingIn.edtUser->setText(QStringLiteral("demo"));
      loggingIn.edtPass->setText(QStringLiteral("demo"));
      loggingIn.btnNext->click();
      save(loggingIn, "12-login-running.png");
      service.Release();
      QTRY_COMPARE_WITH_TIMEOUT(loggingIn.PageControl->currentIndex(), int(tabpageLoginTaobao), 10000);
    }

    auto saveBox = [&](QMessageBox& box, const char* name) {
      box.show();
      QCoreApplication::processEvents();
      save(box, name);
      box.close();
    };
    const auto failed =
        Dialogs::MakeMessageBox(&w,
                                QStringLiteral("程序出现异常，内容：磁盘空间不足，文件没有写完。详细信息：Cannot write "
                                               "/media/usb/数据包.zip: No space left on device"),
                                w.windowTitle(), QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::NoButton);
    for (QAbstractButton* button : failed->buttons())
      if (failed->buttonRole(button) == QMessageBox::ActionRole) button->click();  // the details unfolded
    saveBox(*failed, "13-error-details.png");

    // A start-up error: the window opens, the box stands in front of it.
    {
      RunTables otherTables;
      Wizard broken(otherTables, Setup("http://127.0.0.1:1"));
      w.hide();
      broken.move(w.pos());
      broken.show();
      QCoreApplication::processEvents();
      const auto startUp = Dialogs::MakeMessageBox(
          &broken, QStringLiteral("无法连接到服务器，对方拒绝了连接。详细信息：Failed to connect to 127.0.0.1 port 1"),
          ApplicationTitle(), QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton);
      startUp->show();
      QTest::qWait(200);
      const QRect area = broken.frameGeometry().united(startUp->frameGeometry());
      QVERIFY(startUp->screen()
                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                  .save(QDir(dir).filePath(QStringLiteral("14-start-up-error.png"))));
      startUp->close();
      broken.hide();
      w.show();
    }

    const auto link =
        Dialogs::MakeCopyBox(&w, QStringLiteral("无法打开网页，请在浏览器中打开："),
                             QString::fromStdString(standIn_->Url()) + QStringLiteral("/tool/zazeverovoz3#001"));
    saveBox(*link, "15-link-fallback.png");
    {
      const auto dialog = Dialogs::MakeFileDialog(&w, QFileDialog::AcceptOpen, QStringLiteral("csv (*.csv)"),
                                                  QStringLiteral("csv"), QString());
      dialog->setDirectory(QString::fromStdString(work.path().string()));
      dialog->show();
      auto* files = Named<QTreeView>(dialog.get(), "treeView");
      QTRY_VERIFY(files->model()->rowCount(files->rootIndex()) >= 2);
      QTest::qWait(200);
      save(*dialog, "17-open-file.png");
      dialog->close();
    }
    const auto qq = Dialogs::MakeCopyBox(
        &w, QStringLiteral("这台电脑上没有能打开QQ对话的程序（没有安装QQ）。请在QQ里添加客服的QQ号，与客服交谈："),
        QStringLiteral("10000"));
    saveBox(*qq, "16-qq-fallback.png");
  }

  void RepairDialogResults_data() {
    QTest::addColumn<DialogAct>("act");
    QTest::addColumn<int>("result");
    const auto click = [](std::initializer_list<const char*> names) {
      return DialogAct([names = std::vector<const char*>(names)](QDialog& d) {
        for (const char* name : names) Named<QAbstractButton>(&d, name)->click();
      });
    };
    QTest::newRow("OK with the first option") << click({"btnPrevious"}) << Tfrmrepaire::kRepair;
    QTest::newRow("OK after choosing delete") << click({"radiodelete", "btnPrevious"}) << Tfrmrepaire::kDelete;
    QTest::newRow("back to repair") << click({"radiodelete", "radiorepaire", "btnPrevious"}) << Tfrmrepaire::kRepair;
    QTest::newRow("cancel button") << click({"btnNext"}) << Tfrmrepaire::kCancel;
    QTest::newRow("Enter cancels") << DialogAct([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); })
                                   << Tfrmrepaire::kCancel;
    QTest::newRow("close box cancels") << DialogAct([](QDialog& d) { d.close(); }) << Tfrmrepaire::kCancel;
  }
  void RepairDialogResults() {
    QFETCH(DialogAct, act);
    QFETCH(int, result);
    Tfrmrepaire dialog(nullptr);
    dialog.show();
    int finished = -1;
    connect(&dialog, &QDialog::finished, [&](int r) { finished = r; });
    act(dialog);
    QCOMPARE(finished, result);
  }

  void RemembersTheLogin_data() {
    QTest::addColumn<bool>("stored");  // whether "rember" is there at all
    QTest::addColumn<QString>("rember");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("1") << true << QStringLiteral("1") << true;
    QTest::newRow("yes") << true << QStringLiteral("yes") << true;
    QTest::newRow("0") << true << QStringLiteral("0") << false;
    QTest::newRow("empty") << true << QString() << false;
    QTest::newRow("missing") << false << QString() << false;
  }
  void RemembersTheLogin() {
    QFETCH(bool, stored);
    QFETCH(QString, rember);
    QFETCH(bool, ticked);
    const platform::SettingsStore store(*home_ / "kestrummove.conf");
    store.WriteSetting(kSettingsKey, "username", test::G("卖家"));
    store.WriteSetting(kSettingsKey, "password", "pw");
    if (stored) store.WriteSetting(kSettingsKey, "rember", rember.toStdString());
    RunTables tables;
    Wizard w(tables, Setup());
    QCOMPARE(w.chkrember->isChecked(), ticked);
    QCOMPARE(w.edtUser->text(), QStringLiteral("卖家"));  // shown whatever the flag says
    QCOMPARE(w.edtPass->text(), QStringLiteral("pw"));
  }

  // A settings file that cannot be used at start-up: a Chinese sentence with
  // the technical words under its details, in front of the window, and the
  // rest of the set-up done as without it. A password of the wrong type still
  // leaves the name read before it filled in.
  void SettingsFileAtStartUp_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<QString>("user");
    QTest::newRow("password of the wrong type")
        << QByteArray(
               R"({"HKEY_LOCAL_MACHINE\\software\\kestrum\\kestrummove": {"username": "seller", "password": 123456}})")
        << QStringLiteral("无法读写设置文件，记住的用户名和密码没有全部读出。") << QStringLiteral("seller");
    QTest::newRow("damaged") << QByteArray("{\"cut short")
                             << QStringLiteral("设置文件已损坏，已另存为：{settings}.damaged-") << QString();
  }
  void SettingsFileAtStartUp() {
    QFETCH(QByteArray, file);
    QFETCH(QString, textStart);
    QFETCH(QString, user);
    const std::filesystem::path settings = *home_ / "kestrummove.conf";
    textStart.replace(QStringLiteral("{settings}"), QString::fromStdString(settings.string()));
    test::WriteFile(settings, file.toStdString());
    RunTables tables;
    Wizard w(tables, Setup());
    QCOMPARE(w.edtUser->text(), user);
    QCOMPARE(w.edtPass->text(), QString());
    QVERIFY(Dialogs::Messages().empty());  // not before the window is on screen
    w.show();
    QTRY_COMPARE(Dialogs::Messages().size(), size_t(1));
    const MessageRecord& told = Dialogs::Messages().back();
    QVERIFY2(told.text.startsWith(textStart), qPrintable(told.text));
    QVERIFY2(!told.text.contains(QStringLiteral(" data ")),
             qPrintable(told.text));  // the store's English is the detail
    QVERIFY2(told.details.contains(QStringLiteral("kestrummove.conf")), qPrintable(told.details));
    QCOMPARE(told.caption, app::ApplicationTitle());
    QCOMPARE(told.parent.data(), static_cast<QWidget*>(&w));
    QCOMPARE(w.BaobeiGrid->horizontalHeaderItem(0)->text(), QStringLiteral("宝贝标题"));
    QCOMPARE(w.lblstatus->text(), QStringLiteral("(处理百分比:0%)"));
    QVERIFY(!w.ImageQQ->pixmap().isNull());
  }

  void LoginStoresTheChoiceAndMovesOn() {
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    w.edtUser->setText(QStringLiteral("demo"));
    w.edtPass->setText(QStringLiteral("demo"));
    w.chkrember->setChecked(false);
    w.btnNext->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.PageControl->currentIndex(), int(tabpageLoginTaobao), 10000);
    QCOMPARE(w.siteList->topLevelItemCount(), 2);
    QCOMPARE(w.siteList->topLevelItem(0)->text(0), QStringLiteral("连衣裙"));
    QVERIFY(!tables.sessionId.empty());
    const RememberedLogin stored = ReadRememberedLogin(platform::SettingsStore(*home_ / "kestrummove.conf"));
    QVERIFY(stored.username.empty() && stored.password.empty() && !stored.remember);
  }

  void WrongPasswordShowsTheServiceMessage() {
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    w.edtUser->setText(QStringLiteral("demo"));
    w.edtPass->setText(QStringLiteral("wrong"));
    w.chkrember->setChecked(true);
    w.btnNext->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Dialogs::Messages().empty(), 10000);
    QCOMPARE(Dialogs::Messages().back().caption, QStringLiteral("错误"));
    QCOMPARE(Dialogs::Messages().back().icon, QMessageBox::Critical);
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginKestrum));
    QVERIFY(w.btnNext->isEnabled());  // the login has ended: another may start
    QVERIFY(!Named<QLabel>(&w, "lblLoginRunning")->isVisible());
    QVERIFY(tables.sessionId.empty());
    const RememberedLogin stored = ReadRememberedLogin(platform::SettingsStore(*home_ / "kestrummove.conf"));
    QCOMPARE(stored.password, std::string("wrong"));
    QVERIFY(stored.remember);
  }

  void StatusPicturesAndLinks() {
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    QVERIFY(!w.ImageWangWang->pixmap().isNull());
    QVERIFY(!w.ImageQQ->pixmap().isNull());
    // The coloured pictures say what they are.
    QVERIFY(w.ImageWangWang->toolTip().startsWith(QStringLiteral("阿里旺旺客服的在线状态")));
    QVERIFY(w.ImageQQ->toolTip().startsWith(QStringLiteral("QQ客服的在线状态")));
    QTest::mouseClick(w.ImageQQ, Qt::LeftButton);
    QVERIFY(Dialogs::OpenedUrls().back().startsWith(QStringLiteral("tencent://Message/?Uin=")));
    Q_EMIT w.Label26->linkActivated(QStringLiteral("#"));
    QCOMPARE(Dialogs::OpenedUrls().back(), QString::fromStdString(standIn_->Url() + "/tool/zazeverovoz3"));
    Q_EMIT w.Label3->linkActivated(QStringLiteral("#"));
    QVERIFY(Dialogs::OpenedUrls().back().endsWith(QStringLiteral("/tool/zazeverovoz3#001")));
    Q_EMIT w.Label6->linkActivated(QStringLiteral("#"));
    QVERIFY(Dialogs::OpenedUrls().back().endsWith(QStringLiteral("/register")));
  }

  // A status host out of reach costs its own picture and nothing else: the
  // other picture, the percentage line and the grid's header are as without
  // it, the picture's link still opens the chat, and the seller is told once,
  // in front of the window.
  void AStatusHostOutOfReachCostsOnlyItsPicture_data() {
    QTest::addColumn<bool>("wangwangReached");
    QTest::addColumn<bool>("qqReached");
    QTest::newRow("Aliwangwang out of reach") << false << true;
    QTest::newRow("QQ out of reach") << true << false;
    QTest::newRow("both out of reach") << false << false;
  }
  void AStatusHostOutOfReachCostsOnlyItsPicture() {
    QFETCH(bool, wangwangReached);
    QFETCH(bool, qqReached);
    WizardSetup setup = Setup();
    if (!wangwangReached) setup.config.wangwangStatusHost = "http://127.0.0.1:1";
    if (!qqReached) setup.config.qqStatusHost = "127.0.0.1:1";
    RunTables tables;
    Wizard w(tables, setup);
    w.show();
    QTRY_COMPARE(Dialogs::Messages().size(), size_t(1));  // one failure to the seller, however many pictures
    QCOMPARE(Dialogs::Messages().front().caption, app::ApplicationTitle());
    // Chinese in the box, libcurl's English folded away under its details.
    QCOMPARE(Dialogs::Messages().front().text, QStringLiteral("无法连接到服务器，对方拒绝了连接。"));
    QVERIFY(!Dialogs::Messages().front().details.isEmpty());
    QCOMPARE(Dialogs::Messages().front().parent.data(), static_cast<QWidget*>(&w));
    QCOMPARE(w.ImageWangWang->pixmap().isNull(), !wangwangReached);
    QCOMPARE(w.ImageQQ->pixmap().isNull(), !qqReached);
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginKestrum));
    QCOMPARE(w.BaobeiGrid->horizontalHeaderItem(0)->text(), QStringLiteral("宝贝标题"));
    QCOMPARE(w.BaobeiGrid->horizontalHeaderItem(1)->text(), QStringLiteral("状态"));
    QCOMPARE(w.lblstatus->text(), QStringLiteral("(处理百分比:0%)"));
    QTest::mouseClick(wangwangReached ? w.ImageQQ : w.ImageWangWang, Qt::LeftButton);
    QCOMPARE(Dialogs::OpenedUrls().size(), size_t(1));
  }

  void ExportsThePackage() {
    test::TempDir dir;
    std::filesystem::copy_file(KESTRUM_DEMO_DIR "/shop.csv", dir / "shop.csv");
    std::filesystem::copy(KESTRUM_DEMO_DIR "/shop", dir / "shop");
    // Several files, so that each file's own progress starts again at 0.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
      test::WriteFile(dir / "shop" / name, std::string(300000, name[0]));
    RunTables tables;
    tables.csvFileName = (dir / "shop.csv").string();
    Wizard w(tables, Setup());
    w.show();
    w.SwitchToPage(TabSheet1);
    const QString archive = QString::fromStdString((dir / "out.zip").string());

    // The bar goes over the whole export once, never back.
    QList<int> shown;
    connect(Named<QProgressBar>(w.frmConfirmDir, "ProgressBar1"), &QProgressBar::valueChanged,
            [&](int value) { shown << value; });
    Dialogs::SetNextFileName(archive);
    w.btnCreatePackage->click();
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("制作数据包成功完成。"));
    QVERIFY(QFileInfo(archive).size() > 0);
    QVERIFY(!w.frmConfirmDir->isVisible());
    QVERIFY2(std::is_sorted(shown.begin(), shown.end()), qPrintable(QDebug::toString(shown)));
    QCOMPARE(shown.back(), 100);

    // An existing archive: No asks for the place again, and a cancel ends it.
    Dialogs::SetNextFileName(archive);
    Dialogs::SetNextAnswer(QMessageBox::No);
    Dialogs::SetNextFileName(QString());
    const size_t before = Dialogs::Messages().size();
    w.btnCreatePackage->click();
    QCOMPARE(Dialogs::Messages().size(), before + 1);
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("数据包已经存在是否覆盖"));

    // An incomplete package is refused before any dialog.
    std::filesystem::remove_all(dir / "shop");
    w.btnCreatePackage->click();
    QCOMPARE(Dialogs::Messages().back().text,
             QStringLiteral("数据包不完整，完整数据包包括一个csv文件和一个同名文件夹"));
  }

  void MovesThePackage() {
    // While the move runs, its start line heads the log above each item's lines.
    const QString startLine = QStringLiteral("正在搬家...（图片较多或网络繁忙等情况会影响搬家速度，请耐心等待）");
    int itemsShown = 0, itemsUnderTheLine = 0;
    auto m = std::make_unique<MovingWizard>();
    m->csv = MakeDemoPackage(m->dir);
    m->w = std::make_unique<Wizard>(m->tables, Setup());
    Wizard& w = *m->w;
    connect(w.memo1, &QTextEdit::textChanged, [&] {
      const QString log = w.memo1->toPlainText();
      if (!w.IsMoving() || !log.contains(QStringLiteral("宝贝("))) return;
      ++itemsShown;
      itemsUnderTheLine += log.startsWith(startLine + u'\n') ? 1 : 0;
    });
    w.show();
    LoginAndLoad(w, m->csv);
    w.btnNext->click();  // "开始搬家"
    const std::string& csv = m->csv;
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageMoving));
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsMoving() && w.btnNext->isEnabled(), 30000);
    QVERIFY(itemsShown > 0);
    QCOMPARE(itemsUnderTheLine, itemsShown);
    QVERIFY(!w.memo1->toPlainText().contains(startLine));  // the move has ended
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("数据包处理完成，请继续下一步"));
    QCOMPARE(w.Label5->text(), QStringLiteral("共3个宝贝 完成:3 出错:0"));
    QCOMPARE(w.lblstatus->text(), QStringLiteral("(处理百分比:100%)"));
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(w.BaobeiGrid->item(row, 1)->text(), QStringLiteral("完成"));
      QCOMPARE(w.BaobeiGrid->item(row, 1)->foreground().color(), QColor(0, 0, 255));
    }
    QVERIFY(!w.btnrestart->isVisible());

    RunTables reread;
    reread.csvFileName = csv;
    QVERIFY(LoadPackage(reread));
    QVERIFY(reread.baobeiList[0].description.find("/photos/demo/") != std::string::npos);
    QVERIFY(reread.baobeiList[1].description.find("file://") == std::string::npos);

    // A settled row shows its summary again, chosen by a click or by the keyboard.
    w.BaobeiGridSelectCell(0);
    QVERIFY(w.memo1->toPlainText().contains(QStringLiteral("商品图片共2张 完成:2 出错:0")));
    w.memo1->clear();
    w.BaobeiGrid->setCurrentCell(1, 0);  // the move left the last row current
    QVERIFY2(w.memo1->toPlainText().contains(QStringLiteral("宝贝(男士\"休闲\"衬衫)")),
             qPrintable(w.memo1->toPlainText()));
    w.btnNext->click();
    QCOMPARE(w.PageControl->currentIndex(), int(TabSheet1));
  }

  void FailedPicturesCanBeReplaced() {
    const auto m = StartDemoMove(true);  // the repair shows
    Wizard& w = *m->w;
    const std::string& csv = m->csv;
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsMoving() && w.btnNext->isEnabled(), 30000);
    QCOMPARE(w.BaobeiGrid->item(0, 1)->text(), QStringLiteral("出错"));
    QCOMPARE(w.BaobeiGrid->item(0, 1)->foreground().color(), QColor(255, 0, 0));
    QVERIFY(w.btnrestart->isVisible());
    // Selected, the row still shows its status in red.
    w.BaobeiGrid->selectRow(0);
    const QRect cell = w.BaobeiGrid->visualItemRect(w.BaobeiGrid->item(0, 1));
    const QImage shown = w.BaobeiGrid->viewport()->grab(cell).toImage();
    bool red = false;
    for (int y = 0; y < shown.height() && !red; ++y)
      for (int x = 0; x < shown.width() && !red; ++x) {
        const QColor c = shown.pixelColor(x, y);
        red = c.red() > 200 && c.green() < 90 && c.blue() < 90;
      }
    QVERIFY(red);

    w.BaobeiGrid->setCurrentCell(0, 0);  // the failed item is the one selected
    Dialogs::SetNextDialogResult(Tfrmrepaire::kDelete);
    w.btnrestart->click();
    QCOMPARE(w.BaobeiGrid->item(0, 1)->text(), QStringLiteral("完成"));
    QCOMPARE(w.BaobeiGrid->currentRow(), 0);  // the log stays on the selected item
    // The count line as the display step gives it, then what became of the
    // deleted picture, as the report tells it.
    const QString deleted =
        QString::fromStdString("图片(" + standIn_->Url() + "/pictures/missing.jpg)已删除，已换成占位图片");
    QCOMPARE(w.memo1->toPlainText().split(u'\n').mid(0, 2),
             (QStringList{QStringLiteral("宝贝(春季新款碎花连衣裙)，商品图片共2张 完成:2 出错:0"), deleted}));
    w.BaobeiGridSelectCell(1);
    QVERIFY(!w.memo1->toPlainText().contains(QStringLiteral("已删除")));
    w.BaobeiGridSelectCell(0);  // shown again, it tells the same
    QVERIFY2(w.memo1->toPlainText().contains(deleted), qPrintable(w.memo1->toPlainText()));
    QVERIFY(!w.btnrestart->isVisible());
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("数据包处理完成，请继续下一步"));
    RunTables reread;
    reread.csvFileName = csv;
    QVERIFY(LoadPackage(reread));
    QVERIFY(reread.baobeiList[0].description.find("missing.jpg") == std::string::npos);
  }

  // The repair and Next come back only once the move has wholly ended, its
  // package and report written; a repair asked for while the repair's own
  // run is under way is refused.
  void OneRepairAtATimeAndOnlyAfterTheReport() {
    std::atomic<int> transfers = 0;
    test::HeldLoopbackServer service;
    service.Routes().Post("/moving2/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<r><s>S1</s><l></l><u>http://held.test/removed.gif</u></r>", "text/xml");
    });
    service.Routes().Post("/moving/new/analysis", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<r><image>http://held.test/p.jpg</image></r>", "text/xml");
    });
    // The first picture fails (and the other items, naming the same one,
    // take that over); the repair's transfer waits to be let go.
    const auto transfer = [&](const httplib::Request&, httplib::Response& res) {
      const int n = ++transfers;
      if (n > 1) service.WaitForRelease();
      res.set_content(
          n == 1 ? "<r><error><c>20001</c><m>gone</m></error></r>" : "<r><image>http://new/p.jpg</image></r>",
          "text/xml");
    };
    service.Routes().Post("/moving/new/download", transfer);
    service.Routes().Post("/moving/new/upload", transfer);
    service.Start();

    test::TempDir dir;
    const std::string csv = MakeDemoPackage(dir);
    RunTables tables;
    Wizard w(tables, Setup(service.BaseUrl()));
    w.show();
    // Whenever the repair button comes back: is the run over, is its report there?
    std::vector<std::pair<bool, bool>> enabledWhen;
    const auto report = [&] {
      const std::filesystem::path folder =
          BackupFolder(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".source" &&
            test::ReadFile(entry.path()) == std::filesystem::absolute(csv).lexically_normal().string())
          return std::filesystem::path(entry.path()).replace_extension().string() + ".report.csv";
      return std::string();
    };
    struct Filter : QObject {
      std::function<void(QEvent*)> seen;
      bool eventFilter(QObject*, QEvent* e) override {
        seen(e);
        return false;
      }
    } events;
    events.seen = [&](QEvent* e) {
      if (e->type() == QEvent::EnabledChange && w.btnrestart->isEnabled())
        enabledWhen.emplace_back(w.IsMoving(), std::filesystem::exists(report()));
    };
    w.btnrestart->installEventFilter(&events);

    LoginAndLoad(w, csv);
    w.btnNext->click();  // "开始搬家"
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsMoving() && w.btnNext->isEnabled(), 30000);
    QVERIFY(w.btnrestart->isVisible() && w.btnrestart->isEnabled());
    QCOMPARE(enabledWhen, (std::vector<std::pair<bool, bool>>{{false, true}}));

    Dialogs::SetNextDialogResult(Tfrmrepaire::kRepair);
    w.btnrestart->click();
    QVERIFY(w.IsMoving());
    QVERIFY(!w.btnrestart->isEnabled());
    // The repair says that it runs, above each item it shows, until it ends.
    const QString running = QStringLiteral("正在修复错误图片...（图片较多或网络繁忙等情况会影响修复速度，请耐心等待）");
    QCOMPARE(w.memo1->toPlainText(), running);
    QTRY_COMPARE_WITH_TIMEOUT(transfers.load(), 2, 10000);  // the retry's picture is held
    QVERIFY(w.memo1->toPlainText().startsWith(running));
    Dialogs::SetNextDialogResult(Tfrmrepaire::kDelete);
    Named<MovingPage>(&w, "tabpageMoving")->Repair();
    QCOMPARE(Dialogs::UnusedScript().size(), 1);  // refused before its question
    Dialogs::ResetForTests();
    QCOMPARE(tables.baobeiList[0].status, std::string("0"));
    service.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsMoving() && w.btnNext->isEnabled(), 30000);
    QCOMPARE(w.BaobeiGrid->item(0, 1)->text(), QStringLiteral("完成"));
    QVERIFY(!w.memo1->toPlainText().contains(running));
    for (const auto& [moving, reportThere] : enabledWhen) QVERIFY(!moving && reportThere);
  }

  // A settings file damaged since the window opened is kept aside when the
  // move starts; the seller is told where, once, and the move goes on.
  void ADamagedSettingsFileIsToldWhenTheMoveStarts() {
    test::TempDir dir;
    const std::string csv = MakeDemoPackage(dir);
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    LoginAndLoad(w, csv);
    test::WriteFile(*home_ / "kestrummove.conf", "{\"cut short");
    w.btnNext->click();  // "开始搬家"
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsMoving() && w.btnNext->isEnabled(), 30000);
    int told = 0;
    for (const auto& m : Dialogs::Messages())
      if (m.text.startsWith(QStringLiteral("设置文件已损坏，已另存为：") +
                            QString::fromStdString((*home_ / "kestrummove.conf.damaged-").string())))
        ++told;
    QCOMPARE(told, 1);
    QCOMPARE(w.Label5->text(), QStringLiteral("共3个宝贝 完成:3 出错:0"));
  }

  void ClosingStopsAMoveAtOnce() {
    const auto m = StartDemoMove();
    Wizard& w = *m->w;
    const std::string& csv = m->csv;
    Dialogs::SetNextAnswer(QMessageBox::Yes);
    w.close();  // whatever the run has reached
    QVERIFY(!w.IsMoving());
    RunTables reread;
    reread.csvFileName = csv;
    QVERIFY(LoadPackage(reread));
    QCOMPARE(reread.baobeiCount, 3);
  }

  // An upgrade that would cut a move short asks first: No lets the move
  // finish, after which closing for the upgrade asks nothing; Yes stops the
  // move with the package whole.
  void ClosingForAnUpgradeDuringAMove_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("No: the move goes on") << false;
    QTest::newRow("Yes: stopped and closed") << true;
  }
  void ClosingForAnUpgradeDuringAMove() {
    QFETCH(bool, stop);
    const auto m = StartDemoMove();
    Wizard& w = *m->w;
    QVERIFY(w.IsMoving());
    Dialogs::SetNextAnswer(stop ? QMessageBox::Yes : QMessageBox::No);
    QCOMPARE(w.CloseForUpgrade(), stop);
    QVERIFY(Dialogs::Messages().back().text.startsWith(QStringLiteral("搬家还没有结束")));
    if (stop) {
      QVERIFY(!w.isVisible());
      QVERIFY(!w.IsMoving());
      RunTables reread;
      reread.csvFileName = m->csv;
      QVERIFY(LoadPackage(reread));
      QCOMPARE(reread.baobeiCount, 3);
      return;
    }
    QVERIFY(w.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsMoving() && w.btnNext->isEnabled(), 30000);
    QCOMPARE(w.Label5->text(), QStringLiteral("共3个宝贝 完成:3 出错:0"));
    const size_t asked = Dialogs::Messages().size();
    QVERIFY(w.CloseForUpgrade());
    QCOMPARE(Dialogs::Messages().size(), asked);
  }

  // A second start knocks and ends; the running window comes back, restored
  // from the task bar, raised and active, with its page as it was.
  void ASecondStartBringsTheWindowBack() {
    const QString name = QStringLiteral("kestrum-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(name);
    QVERIFY(first.Acquire());
    QVERIFY(!first.NotifyRunningInstance());  // nobody listens yet
    SingleInstance second(name);
    QVERIFY(!second.Acquire());  // the first holds the lock even before it listens
    QVERIFY(first.Listen());
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    w.SwitchToPage(tabpageLoginTaobao);
    QDialog other;  // the seller's attention is elsewhere
    other.show();
    other.activateWindow();
    w.showMinimized();
    QTRY_VERIFY(w.isMinimized());
    connect(&first, &SingleInstance::Notified, &w, [&w] { ShowRunningInstance(w); });
    QSignalSpy knocked(&first, &SingleInstance::Notified);
    QVERIFY(second.NotifyRunningInstance());
    QTRY_COMPARE(knocked.count(), 1);
    QTRY_VERIFY(!w.isMinimized() && w.isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&w));
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginTaobao));
  }

  // A lock file left by a dead instance whose process id this process now
  // has: Qt alone takes its owner for alive, and no start would show a window.
  void ALockLeftWithOurOwnIdIsTakenOver() {
    const QString name = QStringLiteral("kestrum-test-own-%1").arg(QCoreApplication::applicationPid());
    const QString path = InstanceLockPath(name);
    {
      QLockFile model(path + QStringLiteral(".model"));
      QVERIFY(model.tryLock(0));
      QVERIFY(QFile::copy(path + QStringLiteral(".model"), path));
    }
    SingleInstance first(name);
    QVERIFY(first.Acquire());
    SingleInstance second(name);
    QVERIFY(!second.Acquire());  // a live holder in this very process keeps it
    first.Release();
  }

  // The boxes as a seller meets them: Chinese buttons that answer to their
  // plain letters, the technical detail folded away, and a box asked for
  // before the window is on screen centred on the screen.
  void MessageBoxes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    QTest::newRow("Y") << "您确定要退出数据包工具吗?"
                       << "您确定要退出数据包工具吗?"
                       << "" << int(Qt::Key_Y) << int(QMessageBox::Yes);
    QTest::newRow("N") << "数据包已经存在是否覆盖"
                       << "数据包已经存在是否覆盖"
                       << "" << int(Qt::Key_N) << int(QMessageBox::No);
    QTest::newRow("detail") << "程序出现异常，内容：磁盘空间不足，文件没有写完。详细信息：No space left on device"
                            << "程序出现异常，内容：磁盘空间不足，文件没有写完。"
                            << "No space left on device" << int(Qt::Key_Y) << int(QMessageBox::Yes);
    QTest::newRow("detail on its own line") << "无法连接到服务器，对方拒绝了连接。\n详细信息：Failed to connect"
                                            << "无法连接到服务器，对方拒绝了连接。"
                                            << "Failed to connect" << int(Qt::Key_N) << int(QMessageBox::No);
  }
  // A box with a short text is still wide enough for its title.
  void MessageBoxesFitTheirTitles() {
    QDialog owner;
    const QString caption = QStringLiteral("Kestrum数据包工具V3.0.4 - 数据包不完整");
    const auto box = Dialogs::MakeMessageBox(&owner, QStringLiteral("完成。"), caption, QMessageBox::NoIcon,
                                             QMessageBox::Ok, QMessageBox::NoButton);
    box->show();
    QCoreApplication::processEvents();
    QVERIFY2(box->width() > box->fontMetrics().horizontalAdvance(caption) + 60,
             qPrintable(QString::number(box->width())));
    box->close();
  }

  void MessageBoxes() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, details);
    QFETCH(int, key);
    QFETCH(int, answer);
    QDialog owner;
    const auto box = Dialogs::MakeMessageBox(&owner, text, QStringLiteral("提示信息"), QMessageBox::Question,
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    QCOMPARE(box->text(), message);
    QCOMPARE(box->detailedText(), details);
    QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
    QVERIFY(box->parentWidget() == nullptr);  // the owner is not on screen yet
    box->setObjectName(QStringLiteral("box"));
    QPoint centre;
    test::WhenModal("box", [&](QWidget& shown) {
      centre = shown.geometry().center();
      QTRY_VERIFY(QApplication::focusWidget() != nullptr);  // activation may come a little after the show
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    });
    QCOMPARE(box->exec(), answer);
    QVERIFY((centre - box->screen()->availableGeometry().center()).manhattanLength() < 40);
    // What the tests read is what the box shows.
    Dialogs::Message(&owner, text, QStringLiteral("提示信息"), QMessageBox::Question);
    QCOMPARE(Dialogs::Messages().back().text, message);
    QCOMPARE(Dialogs::Messages().back().details, details);
  }

  // Where nothing can open a link, the box gives the address (or the QQ
  // number) whole on a line of its own, selected, to be copied.
  void LinkFallbackBox() {
    const QString url = QStringLiteral("http://127.0.0.1:18080/tool/zazeverovoz3?from=") + QString(150, u'a');
    const auto box = Dialogs::MakeCopyBox(nullptr, QStringLiteral("无法打开网页，请在浏览器中打开："), url);
    QCOMPARE(box->text(), QStringLiteral("无法打开网页，请在浏览器中打开："));
    auto* line = Named<QLineEdit>(box.get(), "toCopy");
    QCOMPARE(line->text(), url);
    QVERIFY(line->isReadOnly());
    QCOMPARE(line->selectedText(), url);
    box->show();
    const QLabel* message = Named<QLabel>(box.get(), "qt_msgbox_label");
    QVERIFY(line->isVisible());
    QVERIFY(line->geometry().top() > message->geometry().bottom());
    box->close();
  }

  // The file dialog as the seller meets it: every word Chinese, the size,
  // type and date columns as wide as what they show.
  void FileDialogInChinese() {
    InstallQtTranslations(*QCoreApplication::instance());
    test::TempDir dir;
    std::filesystem::create_directory(dir / "shop");
    test::WriteFile(dir / "shop.csv", "x");
    const auto dialog = Dialogs::MakeFileDialog(nullptr, QFileDialog::AcceptOpen, QStringLiteral("csv (*.csv)"),
                                                QStringLiteral("csv"), QString());
    dialog->setDirectory(QString::fromStdString(dir.path().string()));
    dialog->show();
    auto* files = Named<QTreeView>(dialog.get(), "treeView");
    QTRY_COMPARE(files->model()->rowCount(files->rootIndex()), 2);
    const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    for (int column = 0; column < 4; ++column) {
      const QString title = files->model()->headerData(column, Qt::Horizontal).toString();
      QVERIFY2(title.contains(chinese), qPrintable(title));
    }
    for (int row = 0; row < 2; ++row) {
      const QModelIndex name = files->model()->index(row, 0, files->rootIndex());
      const QString type = files->model()->index(row, 2, files->rootIndex()).data().toString();
      if (name.data().toString() == QLatin1String("shop")) QCOMPARE(type, QStringLiteral("文件夹"));
      QVERIFY2(type.contains(chinese), qPrintable(type));
      const QString date = files->model()->index(row, 3, files->rootIndex()).data().toString();
      QVERIFY2(!date.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(date));
    }
    QStyleOptionViewItem option;
    option.initFrom(files);
    for (int row = 0; row < 2; ++row)
      for (int column = 1; column < 4; ++column) {
        const QModelIndex cell = files->model()->index(row, column, files->rootIndex());
        QTRY_VERIFY2(files->columnWidth(column) >= files->itemDelegate()->sizeHint(option, cell).width(),
                     qPrintable(cell.data().toString()));
      }
    dialog->close();
    // The save dialog starts from the name it is given.
    const auto save = Dialogs::MakeFileDialog(nullptr, QFileDialog::AcceptSave, QStringLiteral("zip (*.zip)"),
                                              QStringLiteral("zip"), QStringLiteral("数据包"));
    QCOMPARE(Named<QLineEdit>(save.get(), "fileNameEdit")->text(), QStringLiteral("数据包"));
  }

  void CloseAsksFirst() {
    RunTables tables;
    Wizard w(tables, Setup());
    w.show();
    Dialogs::SetNextAnswer(QMessageBox::No);
    w.btncancel->click();
    QVERIFY(w.isVisible());
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("您确定要退出数据包工具吗?"));
    QCOMPARE(Dialogs::Messages().back().caption, QStringLiteral("提示信息"));
    QTest::keyClick(&w, Qt::Key_Escape);  // Esc asks the same question
    QCOMPARE(Dialogs::Messages().size(), size_t(2));
    QVERIFY(w.isVisible());
    Dialogs::SetNextAnswer(QMessageBox::Yes);
    w.btncancel->click();
    QVERIFY(!w.isVisible());
  }

  // The shirt's description shows the dress's first picture too: the move
  // sends it once, and the shirt's log says it took over the earlier result,
  // during the move and when its row is chosen afterwards. With "reuse" off
  // in the settings file every place is sent.
  void ASharedPictureIsTakenOverInTheLog_data() {
    QTest::addColumn<bool>("reuse");
    QTest::newRow("reuse on (the default)") << true;
    QTest::newRow("reuse off in the settings") << false;
  }
  void ASharedPictureIsTakenOverInTheLog() {
    QFETCH(bool, reuse);
    if (!reuse) platform::SettingsStore(*home_ / "kestrummove.conf").WriteSetting(kSettingsKey, "reuse", "0");
    auto m = std::make_unique<MovingWizard>();
    m->csv = MakeDemoPackage(m->dir);
    std::string gbk = text::GbkFromUtf16Le(std::string_view(test::ReadFile(m->csv)).substr(2));
    gbk.replace(gbk.find("shirt-bg.jpg"), 12, "dress-1.jpg");
    WriteUnicodeText(m->csv, gbk, true);
    m->w = std::make_unique<Wizard>(m->tables, Setup());
    Wizard& w = *m->w;
    QString takenOver;
    connect(w.memo1, &QTextEdit::textChanged, [&] {
      const QString log = w.memo1->toPlainText();
      if (log.contains(QStringLiteral("沿用已搬家的图片："))) takenOver = log;
    });
    w.show();
    LoginAndLoad(w, m->csv);
    const uint64_t transfersBefore = standIn_->Transfers();
    w.btnNext->click();  // "开始搬家"
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsMoving() && w.btnNext->isEnabled(), 30000);
    QCOMPARE(w.Label5->text(), QStringLiteral("共3个宝贝 完成:3 出错:0"));
    const uint64_t sent = standIn_->Transfers() - transfersBefore;
    if (!reuse) {
      QVERIFY(takenOver.isEmpty());
      QCOMPARE(sent, m->tables.baobeiList[0].images.size() + m->tables.baobeiList[1].images.size() +
                         m->tables.baobeiList[2].images.size());
      return;
    }
    QVERIFY2(takenOver.contains(QStringLiteral("宝贝(男士\"休闲\"衬衫)")), qPrintable(takenOver));
    const QString line = QStringLiteral("/dress-1.jpg)沿用已搬家的图片：") + QString::fromStdString(standIn_->Url()) +
                         QStringLiteral("/photos/demo/");
    QVERIFY2(takenOver.contains(line), qPrintable(takenOver));
    QCOMPARE(sent + 1, m->tables.baobeiList[0].images.size() + m->tables.baobeiList[1].images.size() +
                           m->tables.baobeiList[2].images.size());
    // Chosen again after the move, the shirt's row still tells it.
    for (int row = 0; row < w.BaobeiGrid->rowCount(); ++row)
      if (w.BaobeiGrid->item(row, 0)->text().contains(QStringLiteral("衬衫"))) w.BaobeiGridSelectCell(row);
    QVERIFY2(w.memo1->toPlainText().contains(line), qPrintable(w.memo1->toPlainText()));
  }
};

QTEST_MAIN(WizardTest)
#include "WizardTest.moc"
