// The wizard's pages, buttons and loading, driven through the real window.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "app/Dialogs.h"
#include "app/PagePictures.h"
#include "app/SingleInstance.h"
#include "app/TfrmConfirmDir.h"
#include "app/TfrmMain.h"
#include "app/Tfrmrepaire.h"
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

 private:
  test::TempDir dir_;
  service::PhotoService service_;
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
  void LoginAndLoad(TfrmMain& w, const std::string& csv) {
    w.edtUser->setText("demo");
    w.edtPass->setText("demo");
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
    std::unique_ptr<TfrmMain> w;
  };
  std::unique_ptr<MovingWizard> StartDemoMove(bool missingPicture = false) {
    auto m = std::make_unique<MovingWizard>();
    m->csv = MakeDemoPackage(m->dir, missingPicture);
    m->w = std::make_unique<TfrmMain>(m->tables, Setup());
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
  static void WaitForLoad(TfrmMain& w) {
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsLoading() && w.btnSelectFile->isEnabled(), 10000);
  }

 private slots:
  void initTestCase() { standIn_ = std::make_unique<StandIn>(); }
  void cleanupTestCase() { standIn_.reset(); }
  void init() {
    Dialogs::ResetForTests();
    home_ = std::make_unique<test::TempDir>();
  }

  void StartsOnTheLoginPage() {
    RunTables tables;
    TfrmMain w(tables, Setup());
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Kestrum数据包工具V3.0.4"));
    QCOMPARE(w.size(), QSize(797, 483));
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

  void ButtonsFollowThePage() {
    RunTables tables;
    TfrmMain w(tables, Setup());
    w.show();
    struct Row {
      int page;
      bool previousShown;
      QString nextText;
      bool nextShown;
    };
    const Row rows[] = {
        {tabpageLoginTaobao, true, QStringLiteral("下一步"), true},
        {tabpageSelect, true, QStringLiteral("开始搬家"), true},
        {tabpageMoving, false, QStringLiteral("下一步"), true},
        {TabSheet1, false, QStringLiteral("处理其他"), false},
    };
    for (const auto& r : rows) {
      w.SwitchToPage(r.page);
      QCOMPARE(w.btnPrevious->isVisible(), r.previousShown);
      QCOMPARE(w.btnNext->text(), r.nextText);
      QCOMPARE(w.btnNext->isVisible(), r.nextShown);
      QCOMPARE(w.btncancel->text(), QStringLiteral("关闭"));
    }
    w.SwitchToPage(tabpageMoving);
    QVERIFY(!w.btnNext->isEnabled());
  }

  void LoginDoneGoesToThePackagePageWithTheAlbums() {
    RunTables tables;
    tables.websiteList = {{"1", test::G("春装"), "0"}, {"2", test::G("夏装"), "0"}};
    TfrmMain w(tables, Setup());
    w.show();
    w.LoginDoneMessage();
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginTaobao));
    QCOMPARE(w.siteList->topLevelItemCount(), 2);
    QCOMPARE(w.siteList->topLevelItem(1)->text(0), QStringLiteral("夏装"));
    // A second login does not fill the list again.
    tables.websiteList.push_back({"3", "x", "0"});
    w.LoginDoneMessage();
    QCOMPARE(w.siteList->topLevelItemCount(), 2);
  }

  void NextWithoutAPackageIsRefused() {
    RunTables tables;
    TfrmMain w(tables, Setup());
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
    TfrmMain w(tables, Setup());
    w.show();
    w.SwitchToPage(tabpageLoginTaobao);
    Dialogs::SetNextFileName(KESTRUM_DEMO_DIR "/shop.csv");
    w.btnSelectFile->click();
    WaitForLoad(w);
    QVERIFY(!w.frmConfirmDir->isVisible());
    QCOMPARE(w.edtfile->text(), QStringLiteral(KESTRUM_DEMO_DIR "/shop.csv"));
    QCOMPARE(w.BaobeiGrid->rowCount(), 3);
    QCOMPARE(w.BaobeiGrid->item(2, 0)->text(), QStringLiteral("\"陶瓷茶具套装 家用\""));
    QVERIFY(w.btnNext->isEnabled());
    w.btnNext->click();
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageSelect));
    w.btnPrevious->click();
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginTaobao));
  }

  void ABadPackageKeepsTheButtonsDisabled() {
    test::TempDir dir;
    test::WriteFile(dir / "bad.csv", "no column line\r\n");
    RunTables tables;
    TfrmMain w(tables, Setup());
    w.show();
    w.SwitchToPage(tabpageLoginTaobao);
    Dialogs::SetNextFileName(QString::fromStdString((dir / "bad.csv").string()));
    w.btnSelectFile->click();
    WaitForLoad(w);
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("csv文件格式不合法!"));
    QCOMPARE(Dialogs::Messages().back().caption, TfrmMain::ApplicationTitle());
    QVERIFY(!w.btnNext->isEnabled());
    QVERIFY(!w.btnPrevious->isEnabled());
  }

  void CancellingTheOpenDialogChangesNothing() {
    RunTables tables;
    TfrmMain w(tables, Setup());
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
    TfrmMain w(tables, Setup());
    w.show();
    w.SwitchToPage(tabpageSelect);
    w.radioSelectSite->click();
    QVERIFY(w.siteList->isVisible());
    QVERIFY(!w.Label24->isVisible());
    w.radioAll->click();
    QVERIFY(!w.siteList->isVisible());
    QVERIFY(!w.Label24->isVisible());
  }

  void PagePicturesDecode() {
    for (const char* name : {"login-background.jpg", "banner-package.jpg", "banner-select.jpg", "banner-moving.jpg",
                             "banner-finish.jpg", "finish-picture.jpg", "intro-1.jpg", "intro-2.jpg"}) {
      const QPixmap picture = PagePicture(name);
      QVERIFY2(!picture.isNull(), name);
      QCOMPARE(picture.width() > 0, true);
    }
    QVERIFY(PagePicture("missing.jpg").isNull());
  }

  // With KESTRUM_SCREENSHOT_DIR set, saves every page the wizard shows, for
  // the user guide.
  void Screenshots() {
    const QString dir = qEnvironmentVariable("KESTRUM_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("KESTRUM_SCREENSHOT_DIR not set");
    auto save = [&](QWidget& widget, const char* name) {
      QCoreApplication::processEvents();
      QVERIFY(widget.grab().save(QDir(dir).filePath(name)));
    };
    test::TempDir work;
    const std::string csv = MakeDemoPackage(work, true);  // the repair shows
    RunTables tables;
    TfrmMain w(tables, Setup());
    w.show();
    w.edtUser->setText("demo");
    w.edtPass->setText("demo");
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
  }

  void RepairDialogResults() {
    struct Case {
      const char* name;
      std::function<void(Tfrmrepaire&)> act;
      int result;
    };
    const Case cases[] = {
        {"OK with the first option", [](Tfrmrepaire& d) { d.btnPrevious->click(); }, Tfrmrepaire::kRepair},
        {"OK after choosing delete",
         [](Tfrmrepaire& d) {
           d.radiodelete->click();
           d.btnPrevious->click();
         },
         Tfrmrepaire::kDelete},
        {"back to repair",
         [](Tfrmrepaire& d) {
           d.radiodelete->click();
           d.radiorepaire->click();
           d.btnPrevious->click();
         },
         Tfrmrepaire::kRepair},
        {"cancel button", [](Tfrmrepaire& d) { d.btnNext->click(); }, Tfrmrepaire::kCancel},
        {"Enter cancels", [](Tfrmrepaire& d) { QTest::keyClick(&d, Qt::Key_Return); }, Tfrmrepaire::kCancel},
        {"close box cancels", [](Tfrmrepaire& d) { d.close(); }, Tfrmrepaire::kCancel},
    };
    for (const auto& c : cases) {
      Tfrmrepaire dialog(nullptr);
      dialog.show();
      int result = -1;
      connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
      c.act(dialog);
      QVERIFY2(result == c.result, c.name);
    }
  }

  void RemembersTheLogin() {
    struct Case {
      const char* rember;
      bool ticked;
    };
    const Case cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
      init();
      const platform::SettingsStore store(*home_ / "kestrummove.conf");
      store.WriteSetting(kSettingsKey, "username", test::G("卖家"));
      store.WriteSetting(kSettingsKey, "password", "pw");
      if (c.rember) store.WriteSetting(kSettingsKey, "rember", c.rember);
      RunTables tables;
      TfrmMain w(tables, Setup());
      QCOMPARE(w.chkrember->isChecked(), c.ticked);
      QCOMPARE(w.edtUser->text(), QStringLiteral("卖家"));  // shown whatever the flag says
      QCOMPARE(w.edtPass->text(), QStringLiteral("pw"));
    }
  }

  void LoginStoresTheChoiceAndMovesOn() {
    RunTables tables;
    TfrmMain w(tables, Setup());
    w.show();
    w.edtUser->setText("demo");
    w.edtPass->setText("demo");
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
    TfrmMain w(tables, Setup());
    w.show();
    w.edtUser->setText("demo");
    w.edtPass->setText("wrong");
    w.chkrember->setChecked(true);
    w.btnNext->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Dialogs::Messages().empty(), 10000);
    QCOMPARE(Dialogs::Messages().back().caption, QStringLiteral("错误"));
    QCOMPARE(Dialogs::Messages().back().icon, QMessageBox::Critical);
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginKestrum));
    QVERIFY(tables.sessionId.empty());
    const RememberedLogin stored = ReadRememberedLogin(platform::SettingsStore(*home_ / "kestrummove.conf"));
    QCOMPARE(stored.password, std::string("wrong"));
    QVERIFY(stored.remember);
  }

  void StatusPicturesAndLinks() {
    RunTables tables;
    TfrmMain w(tables, Setup());
    w.show();
    QVERIFY(!w.ImageWangWang->pixmap().isNull());
    QVERIFY(!w.ImageQQ->pixmap().isNull());
    QTest::mouseClick(w.ImageQQ, Qt::LeftButton);
    QVERIFY(Dialogs::OpenedUrls().back().startsWith("tencent://Message/?Uin="));
    emit w.Label26->linkActivated("#");
    QCOMPARE(Dialogs::OpenedUrls().back(), QString::fromStdString(standIn_->Url() + "/tool/zazeverovoz3"));
    emit w.Label3->linkActivated("#");
    QVERIFY(Dialogs::OpenedUrls().back().endsWith("/tool/zazeverovoz3#001"));
    emit w.Label6->linkActivated("#");
    QVERIFY(Dialogs::OpenedUrls().back().endsWith("/register"));
  }

  void UnreachableStatusServiceStillOpensTheWindow() {
    RunTables tables;
    TfrmMain w(tables, Setup("http://127.0.0.1:1"));
    w.show();
    QCOMPARE(Dialogs::Messages().size(), size_t(1));
    QCOMPARE(Dialogs::Messages().front().caption, TfrmMain::ApplicationTitle());
    QVERIFY(w.ImageWangWang->pixmap().isNull());
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageLoginKestrum));
    // The rest of the set-up is skipped: no percentage line, no grid header.
    QVERIFY(w.lblstatus->text().isEmpty());
  }

  void ExportsThePackage() {
    test::TempDir dir;
    std::filesystem::copy_file(KESTRUM_DEMO_DIR "/shop.csv", dir / "shop.csv");
    std::filesystem::copy(KESTRUM_DEMO_DIR "/shop", dir / "shop");
    RunTables tables;
    tables.csvFileName = (dir / "shop.csv").string();
    TfrmMain w(tables, Setup());
    w.show();
    w.SwitchToPage(TabSheet1);
    const QString archive = QString::fromStdString((dir / "out.zip").string());

    Dialogs::SetNextFileName(archive);
    w.btnCreatePackage->click();
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("制作数据包成功完成。"));
    QVERIFY(QFileInfo(archive).size() > 0);
    QVERIFY(!w.frmConfirmDir->isVisible());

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
    const auto m = StartDemoMove();
    TfrmMain& w = *m->w;
    const std::string& csv = m->csv;
    QCOMPARE(w.PageControl->currentIndex(), int(tabpageMoving));
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsMoving() && w.btnNext->isEnabled(), 30000);
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("数据包处理完成，请继续下一步"));
    QCOMPARE(w.Label5->text(), QStringLiteral("共3个宝贝 完成:3 出错:0"));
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

    // A settled row shows its summary again.
    w.BaobeiGridSelectCell(0);
    QVERIFY(w.memo1->toPlainText().contains(QStringLiteral("商品图片共2张 完成:2 出错:0")));
    w.btnNext->click();
    QCOMPARE(w.PageControl->currentIndex(), int(TabSheet1));
  }

  void FailedPicturesCanBeReplaced() {
    const auto m = StartDemoMove(true);  // the repair shows
    TfrmMain& w = *m->w;
    const std::string& csv = m->csv;
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsMoving() && w.btnNext->isEnabled(), 30000);
    QCOMPARE(w.BaobeiGrid->item(0, 1)->text(), QStringLiteral("出错"));
    QCOMPARE(w.BaobeiGrid->item(0, 1)->foreground().color(), QColor(255, 0, 0));
    QVERIFY(w.btnrestart->isVisible());

    Dialogs::SetNextDialogResult(Tfrmrepaire::kDelete);
    w.btnrestart->click();
    QCOMPARE(w.BaobeiGrid->item(0, 1)->text(), QStringLiteral("完成"));
    QVERIFY(!w.btnrestart->isVisible());
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("数据包处理完成，请继续下一步"));
    RunTables reread;
    reread.csvFileName = csv;
    QVERIFY(LoadPackage(reread));
    QVERIFY(reread.baobeiList[0].description.find("missing.jpg") == std::string::npos);
  }

  void ClosingStopsAMoveAtOnce() {
    const auto m = StartDemoMove();
    TfrmMain& w = *m->w;
    const std::string& csv = m->csv;
    Dialogs::SetNextAnswer(QMessageBox::Yes);
    w.close();  // whatever the run has reached
    QVERIFY(!w.IsMoving());
    RunTables reread;
    reread.csvFileName = csv;
    QVERIFY(LoadPackage(reread));
    QCOMPARE(reread.baobeiCount, 3);
  }

  void ASecondStartOnlyKnocks() {
    const QString name = QString("kestrum-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(name);
    QVERIFY(!first.NotifyRunningInstance());  // nobody runs yet
    QVERIFY(first.Listen());
    QSignalSpy knocked(&first, &SingleInstance::Notified);
    SingleInstance second(name);
    QVERIFY(second.NotifyRunningInstance());
    QTRY_COMPARE(knocked.count(), 1);
  }

  void CloseAsksFirst() {
    RunTables tables;
    TfrmMain w(tables, Setup());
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
};

QTEST_MAIN(WizardTest)
#include "WizardTest.moc"
