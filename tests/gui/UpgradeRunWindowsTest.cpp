// The upgrader's windows in a real upgrade run, offscreen: the upgrader finds
// a signed release in the stand-in service's update folder, asks, downloads
// beside the program and hands over, while the test answers with the
// windows' own keys and buttons. Also the wizard's check at start-up.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "LoopbackUpdateFile.h"
#include "TestSupport.h"
#include "UpgradeWindowsSupport.h"
#include "app/Dialogs.h"
#include "app/QtUpgradeWindows.h"
#include "app/TfrmMain.h"
#include "app/UiCaller.h"
#include "service/PhotoService.h"
#include "service/ServiceConfig.h"
#include "upgrader/AutoUpgrader.h"
#include "upgrader/ReleaseSignature.h"

using namespace kestrum;
using app::Dialogs;
namespace fs = std::filesystem;

namespace {

using test::AddQuestionAnswerRows;
using test::AnswerBy;
using test::Child;
using test::LoopbackFile;
using test::Msg;
using test::ProgressWindow;
using test::Utf8;
using test::WhenModal;

bool Finished(QWidget& w) {
  return Child<QPushButton>(w, "FinishBtn")->isEnabled() && !Child<QPushButton>(w, "CancelBtn")->isEnabled();
}

// The release's info file as the maker publishes it: version 3.0.5, one
// "#url" entry per address with the hash of the bytes it must bring.
std::string InfoText(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string text = "#version=3.0.5\r\n";
  for (size_t k = 1; k <= files.size(); ++k)
    text += "#url" + (k == 1 ? std::string() : std::to_string(k)) + "=" + files[k - 1].first + "\r\n";
  for (size_t k = 1; k <= files.size(); ++k)
    text += "#sha256" + std::to_string(k) + "=" + upgrader::Sha256Hex(files[k - 1].second) + "\r\n";
  return text + "#message={Faster moving.}\r\n";
}

// The stand-in photo service in this process, publishing releases from its
// update folder, signed with the build's key.
class StandIn {
 public:
  StandIn()
      : service_(
            service::ParseServiceConfig(R"({"accounts": [{"user": "demo", "password": "demo"}], "updateFolder": ")" +
                                            UpdateFolder(dir_).string() + R"("})",
                                        dir_.path()),
            dir_ / "data") {
    service_.SetLog([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_.push_back(line);
    });
    service_.Start("127.0.0.1", 0);
  }
  ~StandIn() { service_.Stop(); }
  std::string Url() const { return service_.BaseUrl(); }
  std::string InfoUrl() const { return Url() + "/update/updateinfo.inf"; }
  std::string FileUrl(const std::string& name) const { return Url() + "/update/" + name; }

  // Puts a file into the update folder.
  void Put(const std::string& name, const std::string& bytes) const { test::WriteFile(dir_ / "update" / name, bytes); }
  // Publishes the info file with its signature.
  bool Publish(const std::string& infoText) const {
    const fs::path file = dir_ / "update/updateinfo.inf";
    test::WriteFile(file, infoText);
    const std::string cmd = "minisign -S -s '" KESTRUM_UPDATE_KEY_DIR "/kestrum-update.key' -m '" + file.string() +
                            "' -t 'Kestrum mover 3.0.5' </dev/null >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
  // Takes the release back: the info file answers 404.
  void Withdraw() const {
    fs::remove(dir_ / "update/updateinfo.inf");
    fs::remove(dir_ / "update/updateinfo.inf.minisig");
  }
  // A request line was answered ("GET /update/updateinfo.inf 404").
  bool Answered(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

 private:
  // Made before the service reads its configuration.
  static fs::path UpdateFolder(const test::TempDir& dir) {
    fs::create_directories(dir / "update");
    return dir / "update";
  }

  test::TempDir dir_;
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  service::PhotoService service_;
};

// One upgrade run of a program installed in a temporary folder, with what the
// upgrader reported.
struct Run {
  test::TempDir root;
  QObject context;
  app::UiCaller ui{&context};
  app::QtUpgradeWindows windows;
  app::QtUpgraderMessageBox box{nullptr};
  upgrader::TauAutoUpgrader upgrader{ui};
  bool restart = false;  // what OnEndUpgrade answers
  int later = 0, aborted = 0, ended = 0, closedApp = 0;
  QStringList failures;

  explicit Run(const std::string& infoUrl) {
    fs::create_directories(root / "app");
    test::WriteFile(root / "app/kestrum-mover", "old program");
    upgrader.ApplicationFile = (root / "app/kestrum-mover").string();
    upgrader.VersionNumber = "3.0.4";
    upgrader.VersionControl = upgrader::TauAutoUpgraderVersionControl::byNumber;
    upgrader.InfoFileURL = infoUrl;
    upgrader.Windows = &windows;
    upgrader.MessageBox = &box;
    upgrader.OnLaterUpgrade = [this](upgrader::TauAutoUpgrader&) { ++later; };
    upgrader.OnAborted = [this](upgrader::TauAutoUpgrader&) { ++aborted; };
    upgrader.OnEndUpgrade = [this](upgrader::TauAutoUpgrader&, bool& restartNow) {
      ++ended;
      restartNow = restart;
    };
    upgrader.OnDoOwnCloseAppMethod = [this](upgrader::TauAutoUpgrader&) { ++closedApp; };
    upgrader.OnUpgradeFailed = [this](upgrader::TauAutoUpgrader&, const std::string& why) { failures << Utf8(why); };
  }
  ~Run() { ui.Abandon(); }  // a worker waiting for the screen lets go
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Answers the question with the window's own button.
  void Check(bool upgradeNow) {
    WhenModal("TauAutoUpgraderUpgradeMessageForm",
              [upgradeNow](QWidget& w) { Child<QPushButton>(w, upgradeNow ? "YesBtn" : "LaterBtn")->click(); });
    upgrader.CheckForUpdate(false);
  }
  // What the run left in the application folder besides the program.
  QStringList Leftovers() const {
    QStringList names;
    for (const auto& e : fs::directory_iterator(root / "app"))
      if (e.path().filename() != "kestrum-mover") names << QString::fromStdString(e.path().filename().string());
    names.sort();
    return names;
  }
  std::string Downloaded(const std::string& name = "kestrum-mover") const {
    return test::ReadFile(root / "app" / (name + ".uTMP"));
  }
};

}  // namespace

class UpgradeRunWindowsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<StandIn> standIn_;

  // Publishes one file entry on the stand-in, "kestrum-mover" with new bytes.
  void PublishOwnFile() {
    standIn_->Put("kestrum-mover", "new program");
    QVERIFY(standIn_->Publish(InfoText({{standIn_->FileUrl("kestrum-mover"), "new program"}})));
  }
  // Publishes one file entry served by `file`.
  void PublishLoopback(const LoopbackFile& file) {
    QVERIFY(standIn_->Publish(InfoText({{file.Url(), LoopbackFile::Content()}})));
  }

 private Q_SLOTS:
  void initTestCase() {
    if (std::system("minisign -v >/dev/null 2>&1") != 0) QSKIP("minisign is not installed");
    standIn_ = std::make_unique<StandIn>();
  }
  void cleanupTestCase() { standIn_.reset(); }
  void init() {
    Dialogs::ResetForTests();
    upgrader::SelectLanguage(upgrader::TauAutoUpgraderLanguage::wlEnglish);
  }
  void cleanup() {
    QCOMPARE(Dialogs::UnusedScript(), QStringList());
    QTRY_VERIFY(ProgressWindow() == nullptr);
  }

  void QuestionAnswers_data() { AddQuestionAnswerRows(); }
  void QuestionAnswers() {
    QFETCH(QString, how);
    QFETCH(bool, yes);
    PublishOwnFile();
    Run run(standIn_->InfoUrl());
    QString text;
    bool asked = false;
    WhenModal("TauAutoUpgraderUpgradeMessageForm", [&](QWidget& w) {
      asked = true;
      text = Child<QLabel>(w, "Label1")->text();
      AnswerBy(w, how);
    });
    run.upgrader.CheckForUpdate(false);
    QTRY_VERIFY(asked);
    QVERIFY(text.contains(QStringLiteral("\n\nFaster moving.\n\n")));

    if (!yes) {
      QTRY_COMPARE(run.later, 1);
      QTest::qWait(50);  // a wrongly started run would be under way by now
      QVERIFY(ProgressWindow() == nullptr);
      QCOMPARE(run.Leftovers(), QStringList());
      QCOMPARE(run.aborted + run.ended, 0);
      return;
    }
    QTRY_VERIFY(ProgressWindow() != nullptr);
    QWidget* w = ProgressWindow();
    QTRY_VERIFY(Finished(*w));
    QCOMPARE(run.Downloaded(), std::string("new program"));
    QCOMPARE(run.later, 0);
    Child<QPushButton>(*w, "FinishBtn")->click();
    QTRY_COMPARE(run.ended, 1);
    QCOMPARE(run.aborted, 0);
  }

  // The window's lines in the middle of a real download, then the finished
  // state; closing it hands over to the replacement program.
  void ProgressDuringTheRun() {
    LoopbackFile file(LoopbackFile::Mode::Held);
    PublishLoopback(file);
    Run run(standIn_->InfoUrl());
    // Records its arguments instead of replacing anything.
    const std::string replacement = "#!/bin/sh\necho \"$@\" > '" + (run.root / "handed-over").string() + "'\n";
    run.upgrader.ReplacementProgram = replacement;
    run.restart = true;
    run.Check(true);
    QTRY_VERIFY(ProgressWindow() != nullptr);
    QWidget* w = ProgressWindow();
    QVERIFY(!w->isModal());
    auto* current = Child<QProgressBar>(*w, "ProgressCurrentFile");
    QTRY_VERIFY(current->value() > 0);
    QCOMPARE(Child<QLineEdit>(*w, "FileURL")->text(), Utf8(file.Url()));
    QCOMPARE(Child<QLabel>(*w, "AllDownloading")->text(), Utf8(upgrader::FormatMessage(9, {1LL, 1LL})));
    QVERIFY(current->value() < 100);
    QVERIFY(!Child<QPushButton>(*w, "FinishBtn")->isEnabled());
    QVERIFY(Child<QPushButton>(*w, "CancelBtn")->isEnabled());

    file.Release();
    QTRY_VERIFY(Finished(*w));
    QCOMPARE(Child<QLabel>(*w, "WizardTitle")->text(), Msg(2));
    QCOMPARE(Child<QPushButton>(*w, "FinishBtn")->text(), Msg(16));
    QCOMPARE(run.Downloaded(), LoopbackFile::Content());
    QCOMPARE(run.ended, 0);  // the finished state waits for the window

    QTest::keyClick(w, Qt::Key_Return);  // the focused finish button
    QTRY_COMPARE(run.closedApp, 1);
    QCOMPARE(run.ended, 1);
    QCOMPARE(run.aborted, 0);
    QCOMPARE(run.failures, QStringList());
    QTRY_VERIFY(fs::exists(run.root / "handed-over"));
    QTRY_COMPARE(test::ReadFile(run.root / "handed-over"), run.upgrader.ApplicationFile + " +/afterupgrade0\n");
  }

  // The close question (message 27) during the download and in the finished
  // state: Yes ends the run and removes what it downloaded, No goes on.
  void CancelQuestion_data() {
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("yes");
    QTest::newRow("downloading, Yes") << false << true;
    QTest::newRow("downloading, No") << false << false;
    QTest::newRow("finished, the close box") << true << false;
  }
  void CancelQuestion() {
    QFETCH(bool, finished);
    QFETCH(bool, yes);
    LoopbackFile file(LoopbackFile::Mode::Held);
    PublishLoopback(file);
    Run run(standIn_->InfoUrl());
    run.Check(true);
    QTRY_VERIFY(ProgressWindow() != nullptr);
    QWidget* w = ProgressWindow();
    QTRY_VERIFY(Child<QProgressBar>(*w, "ProgressCurrentFile")->value() > 0);
    if (finished) {
      file.Release();
      QTRY_VERIFY(Finished(*w));
    }

    if (finished) {
      // Nothing is left to abandon: the close box does what OK does.
      w->close();
      QTRY_COMPARE(run.ended, 1);
      QCOMPARE(run.aborted, 0);
      QCOMPARE(Dialogs::Messages().size(), size_t{0});
      return;
    }
    Dialogs::SetNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
    Child<QPushButton>(*w, "CancelBtn")->click();
    QTRY_COMPARE(Dialogs::Messages().size(), size_t{1});
    QCOMPARE(Dialogs::Messages().front().text, Msg(27));

    if (yes) {
      QTRY_COMPARE(run.aborted, 1);
      QTRY_VERIFY(ProgressWindow() == nullptr);
      QTest::qWait(50);  // a run that went on would end by now
      QCOMPARE(run.ended, 0);
      QCOMPARE(run.Leftovers(), QStringList());
      return;
    }
    QTest::qWait(20);
    QCOMPARE(ProgressWindow(), w);
    if (!finished) {
      file.Release();
      QTRY_VERIFY(Finished(*w));
    }
    QCOMPARE(run.Downloaded(), LoopbackFile::Content());
    Child<QPushButton>(*w, "FinishBtn")->click();
    QTRY_COMPARE(run.ended, 1);
    QCOMPARE(run.aborted, 0);
  }

  void HideFileLocation_data() {
    QTest::addColumn<bool>("hide");
    QTest::newRow("shown") << false;
    QTest::newRow("hidden") << true;
  }
  void HideFileLocation() {
    QFETCH(bool, hide);
    LoopbackFile file(LoopbackFile::Mode::Held);
    PublishLoopback(file);
    Run run(standIn_->InfoUrl());
    run.upgrader.Wizard.HideFileLocation = hide;
    run.Check(true);
    QTRY_VERIFY(ProgressWindow() != nullptr);
    QWidget* w = ProgressWindow();
    QTRY_VERIFY(Child<QProgressBar>(*w, "ProgressCurrentFile")->value() > 0);
    QCOMPARE(Child<QWidget>(*w, "FileURL")->isVisibleTo(w), !hide);
    QCOMPARE(Child<QWidget>(*w, "LDownloadingFileFrom")->isVisibleTo(w), !hide);
    QVERIFY(Child<QWidget>(*w, "LFileSize")->isVisibleTo(w));
    QVERIFY(Child<QWidget>(*w, "ProgressCurrentFile")->isVisibleTo(w));
  }

  // A 401 for the update file: the password dialog's OK tries again with
  // what was typed; a refused password brings the dialog back saying so; its
  // Cancel ends the run and tells the seller the update comes back.
  void PasswordAfter401_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
  }
  void PasswordAfter401() {
    QFETCH(bool, ok);
    LoopbackFile file(LoopbackFile::Mode::NeedsLogin);
    PublishLoopback(file);
    Run run(standIn_->InfoUrl());
    QString text;
    QStringList refusals;
    std::function<void(QWidget&)> answer = [&](QWidget& w) {
      text = Child<QLabel>(w, "Label1")->text();
      auto* refused = Child<QLabel>(w, "LRefused");
      refusals << (refused->isVisible() ? refused->text() : QString());
      const bool first = refusals.size() == 1;
      if (first) QTest::keyClicks(Child<QLineEdit>(w, "UsernameEdit"), QStringLiteral("buyer"));
      QTest::keyClicks(Child<QLineEdit>(w, "PasswordEdit"), first ? QStringLiteral("wrong") : QStringLiteral("s3cret"));
      Child<QPushButton>(w, !first && !ok ? "CancelBtn" : "OKBtn")->click();
      if (first) WhenModal("TauAutoUpgraderPasswordForm", answer);
    };
    WhenModal("TauAutoUpgraderPasswordForm", answer);
    run.Check(true);
    QTRY_COMPARE(refusals.size(), 2);
    QVERIFY(text.contains(QStringLiteral("\"kestrum-mover\"")));
    QCOMPARE(refusals, (QStringList{QString(), QStringLiteral("帐号或密码错误，请重新输入。")}));

    if (!ok) {
      QTRY_COMPARE(run.aborted, 1);
      QTRY_VERIFY(ProgressWindow() == nullptr);
      QTest::qWait(50);
      QCOMPARE(run.ended, 0);
      QCOMPARE(run.Leftovers(), QStringList());
      // Not an error, but not nothing: the seller learns what became of the update.
      QCOMPARE(Dialogs::Messages().size(), size_t{1});
      QCOMPARE(Dialogs::Messages().front().text, QStringLiteral("没有安装更新。下次启动程序时会再次提示您升级。"));
      QCOMPARE(Dialogs::Messages().front().icon, QMessageBox::Information);
      return;
    }
    QTRY_VERIFY(ProgressWindow() != nullptr);
    QWidget* w = ProgressWindow();
    QTRY_VERIFY(Finished(*w));
    QCOMPARE(run.Downloaded(), LoopbackFile::Content());
    QCOMPARE(file.Refusals(), 2);
    Child<QPushButton>(*w, "FinishBtn")->click();
    QTRY_COMPARE(run.ended, 1);
    QCOMPARE(run.aborted, 0);
  }

  // A release whose signature does not hold is refused with a Chinese
  // sentence; the verifier's own words are the box's details.
  void BadSignatureIsToldInChinese() {
    upgrader::SelectLanguage(upgrader::TauAutoUpgraderLanguage::wlChineseSimplified);
    PublishOwnFile();
    standIn_->Put("updateinfo.inf", InfoText({{standIn_->FileUrl("kestrum-mover"), "another program"}}));
    Run run(standIn_->InfoUrl());
    run.upgrader.CheckForUpdate(false);
    QTRY_COMPARE(Dialogs::Messages().size(), size_t{1});
    QCOMPARE(Dialogs::Messages().front().text,
             QStringLiteral("找到的更新没有发布者的有效签名，已被拒绝，程序没有任何改动。"));
    QVERIFY2(Dialogs::Messages().front().details.contains(QStringLiteral("signature")),
             qPrintable(Dialogs::Messages().front().details));
    QVERIFY(ProgressWindow() == nullptr);
  }

  // A file entry the server does not have: "Error #404" asks whether to go
  // on with the next entry.
  void MissingFile_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes: the next entry") << true;
    QTest::newRow("No: the run ends") << false;
  }
  void MissingFile() {
    QFETCH(bool, yes);
    standIn_->Put("kestrum-mover", "new program");
    QVERIFY(standIn_->Publish(InfoText({{standIn_->FileUrl("mover-data.bin"), "data that is not there"},
                                        {standIn_->FileUrl("kestrum-mover"), "new program"}})));
    Run run(standIn_->InfoUrl());
    Dialogs::SetNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
    run.Check(true);
    QTRY_COMPARE(Dialogs::Messages().size(), size_t{1});
    QCOMPARE(Dialogs::Messages().front().caption, Msg(21) + QStringLiteral(" #404"));
    QCOMPARE(Dialogs::Messages().front().text, Utf8(upgrader::FormatMessage(28, {std::string("mover-data.bin")})));

    if (!yes) {
      QTRY_COMPARE(run.aborted, 1);
      QTRY_VERIFY(ProgressWindow() == nullptr);
      QTest::qWait(50);
      QCOMPARE(run.ended, 0);
      QCOMPARE(run.Leftovers(), QStringList());
      return;
    }
    QTRY_VERIFY(ProgressWindow() != nullptr);
    QWidget* w = ProgressWindow();
    QTRY_VERIFY(Finished(*w));
    QCOMPARE(run.Downloaded(), std::string("new program"));
    QVERIFY(!fs::exists(run.root / "app/mover-data.bin.uTMP"));
    QCOMPARE(run.upgrader.Destinations().size(), size_t{2});
    QCOMPARE(run.upgrader.Destinations().front(), std::string());
    Child<QPushButton>(*w, "FinishBtn")->click();
    QTRY_COMPARE(run.ended, 1);
    QCOMPARE(run.aborted, 0);
  }

  // The wizard checks at start-up: a newer signed release is offered with its
  // message, and Later leaves the wizard as it was. The question speaks as
  // the rest of the wizard whatever the system's language, unless that is
  // Traditional Chinese.
  void WizardOffersTheRelease_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("title");
    QTest::newRow("English") << QByteArray("en_US.UTF-8") << QStringLiteral("Kestrum数据包工具升级程序");
    QTest::newRow("German") << QByteArray("de_DE.UTF-8") << QStringLiteral("Kestrum数据包工具升级程序");
    QTest::newRow("Traditional Chinese") << QByteArray("zh_TW.UTF-8") << Utf8(upgrader::StringUtf8(42050));
  }
  void WizardOffersTheRelease() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, title);
    const QByteArray before = qgetenv("LC_ALL");
    qputenv("LC_ALL", locale);
    const auto restore = qScopeGuard([&] { qputenv("LC_ALL", before); });
    PublishOwnFile();
    test::TempDir home;
    app::WizardSetup setup;
    setup.config.serviceUrl = standIn_->Url();
    setup.settingsFile = home / "kestrummove.conf";
    setup.checkForUpdates = true;
    QString text, shownTitle;
    WhenModal("TauAutoUpgraderUpgradeMessageForm", [&](QWidget& w) {
      text = Child<QLabel>(w, "Label1")->text();
      shownTitle = w.windowTitle();
      Child<QPushButton>(w, "LaterBtn")->click();
    });
    RunTables tables;
    app::TfrmMain wizard(tables, setup);
    wizard.show();
    QTRY_VERIFY(!text.isEmpty());
    QVERIFY(text.contains(QStringLiteral("\n\nFaster moving.\n\n")));
    QCOMPARE(shownTitle, title);
    QTest::qWait(50);
    QVERIFY(ProgressWindow() == nullptr);
    QCOMPARE(Dialogs::Messages().size(), size_t{0});

    // The login goes through as without the check.
    auto* pages = Child<QStackedWidget>(wizard, "PageControl");
    QCOMPARE(pages->currentIndex(), int(app::tabpageLoginKestrum));
    Child<QLineEdit>(wizard, "edtUser")->setText(QStringLiteral("demo"));
    Child<QLineEdit>(wizard, "edtPass")->setText(QStringLiteral("demo"));
    Child<QPushButton>(wizard, "btnNext")->click();
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), int(app::tabpageLoginTaobao), 10000);
  }

  // A start-up error while a release is offered: the box is asked for once
  // the window is on screen, in front of it, and the offer still comes.
  void WizardStartUpErrorAndTheOffer() {
    PublishOwnFile();
    test::TempDir home;
    app::WizardSetup setup;
    setup.config.serviceUrl = standIn_->Url();
    setup.config.wangwangStatusHost = "127.0.0.1:1";
    setup.settingsFile = home / "kestrummove.conf";
    setup.checkForUpdates = true;
    bool offered = false;
    WhenModal("TauAutoUpgraderUpgradeMessageForm", [&](QWidget& w) {
      offered = true;
      Child<QPushButton>(w, "LaterBtn")->click();
    });
    RunTables tables;
    app::TfrmMain wizard(tables, setup);
    QCOMPARE(Dialogs::Messages().size(), size_t{0});
    wizard.show();
    QTRY_VERIFY(offered);
    QTRY_COMPARE(Dialogs::Messages().size(), size_t{1});
    QCOMPARE(Dialogs::Messages().front().parent.data(), static_cast<QWidget*>(&wizard));
  }

  // Yes in the wizard: the file comes in, Finish hands over to the
  // replacement program and the wizard closes without asking whether to quit.
  void WizardInstallsTheRelease() {
    PublishOwnFile();
    test::TempDir home;
    fs::create_directories(home / "app");
    test::WriteFile(home / "app/kestrum-mover", "old program");
    const std::string replacement = "#!/bin/sh\necho \"$@\" > '" + (home / "handed-over").string() + "'\n";
    app::WizardSetup setup;
    setup.config.serviceUrl = standIn_->Url();
    setup.settingsFile = home / "kestrummove.conf";
    setup.checkForUpdates = true;
    setup.applicationFile = (home / "app/kestrum-mover").string();
    setup.replacementProgram = replacement;
    WhenModal("TauAutoUpgraderUpgradeMessageForm", [](QWidget& w) { Child<QPushButton>(w, "YesBtn")->click(); });
    RunTables tables;
    app::TfrmMain wizard(tables, setup);
    wizard.show();
    QTRY_VERIFY(ProgressWindow() != nullptr && Child<QPushButton>(*ProgressWindow(), "FinishBtn")->isEnabled());
    // Not over the wizard's buttons, where a click meant for them would land on its own.
    for (const char* name : {"btnPrevious", "btnNext", "btncancel", "btnrestart"}) {
      auto* button = Child<QPushButton>(wizard, name);
      QVERIFY(!ProgressWindow()->frameGeometry().intersects(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
    }
    QCOMPARE(test::ReadFile(home / "app/kestrum-mover.uTMP"), std::string("new program"));
    Child<QPushButton>(*ProgressWindow(), "FinishBtn")->click();
    QTRY_VERIFY(fs::exists(home / "handed-over") && !test::ReadFile(home / "handed-over").empty());
    QCOMPARE(test::ReadFile(home / "handed-over"), (home / "app/kestrum-mover").string() + " +/afterupgrade0\n");
    QTRY_VERIFY(!wizard.isVisible());
    QCOMPARE(Dialogs::Messages().size(), size_t{0});
  }

  // With nothing published (the info file answers 404) the check shows
  // nothing at all.
  void WizardWithoutRelease() {
    standIn_->Withdraw();
    test::TempDir home;
    app::WizardSetup setup;
    setup.config.serviceUrl = standIn_->Url();
    setup.settingsFile = home / "kestrummove.conf";
    setup.checkForUpdates = true;
    RunTables tables;
    app::TfrmMain wizard(tables, setup);
    wizard.show();
    QTRY_VERIFY(standIn_->Answered("GET /update/updateinfo.inf 404"));
    QTest::qWait(200);  // the answer reaches the window
    QCOMPARE(Dialogs::Messages().size(), size_t{0});
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(ProgressWindow() == nullptr);
  }
};

int main(int argc, char** argv) {
  // The replacement program and its queue go to a folder of this run only.
  const test::TempDir runtime;
  fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));
  QApplication app(argc, argv);
  UpgradeRunWindowsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "UpgradeRunWindowsTest.moc"
