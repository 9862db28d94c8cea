// The seller's path through the real wizard on Windows, run under Wine
// against the stand-in service (KESTRUM_SERVICE_URL): log in, load a package
// whose folder and file names are Chinese, choose albums, move, repair,
// export, with the login remembered for the next start; then the three
// upgrade windows. Each page and window is saved as
// it stands on the screen into SHOTS-DIR. Any step that
// does not come out as the seller would see it ends the run with status 1.
//
//   kestrum_wizard_tour.exe DEMO-DIR WORK-DIR SHOTS-DIR
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "WindowFinding.h"
#include "app/ChineseFonts.h"
#include "app/Dialogs.h"
#include "app/FileNames.h"
#include "app/QtTranslations.h"
#include "app/QtUpgradeWindows.h"
#include "app/TfrmConfirmDir.h"
#include "app/TfrmMain.h"
#include "app/Tfrmrepaire.h"
#include "package/PackageFormat.h"
#include "platform/Configuration.h"
#include "platform/SettingsStore.h"
#include "platform/TextCodec.h"
#include "upgrader/HttpDownloader.h"
#include "upgrader/UpgradeWindows.h"
#include "upgrader/UpgraderMessages.h"

using namespace kestrum;
using namespace kestrum::app;

namespace {

[[noreturn]] void Fail(const QString& what) {
  std::fprintf(stderr, "FAIL: %s\n", what.toUtf8().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

void WaitFor(const std::function<bool()>& done, const QString& what, int ms = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) Fail(QStringLiteral("waited in vain for ") + what);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

void Settle(int ms = 400) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

// What the screen shows of the window. Its inside only: with no window
// manager on the X server, nobody draws the frame.
void Save(QWidget& window, const QString& dir, const char* name) {
  Settle();
  const QRect inside = window.geometry();
  const QPixmap shot = window.screen()->grabWindow(0, inside.x(), inside.y(), inside.width(), inside.height());
  if (shot.isNull() || !shot.save(QDir(dir).filePath(QLatin1String(name))))
    Fail(QStringLiteral("could not save ") + QLatin1String(name));
  std::printf("screenshot: %s\n", name);
  std::fflush(stdout);
}

class Host : public upgrader::UpgradeWindowsHost {
 public:
  upgrader::TauAutoUpgraderWizard wizard;
  upgrader::TauLoginComponent login;
  const upgrader::TauAutoUpgraderWizard& Wizard() const override { return wizard; }
  upgrader::TauLoginComponent& Login() override { return login; }
  std::string FileNameFromURL() const override { return "kestrum-mover.exe"; }
  void SetCompletion() override {}
  void AbortUpgrade(bool) override {}
};

// The demo package under a Chinese folder and file name, its pictures served
// by the stand-in; one picture is missing, so the repair has work.
QString MakePackage(const QString& demo, const QString& work, const std::string& serviceUrl) {
  QFile templ(demo + QStringLiteral("/shop-template.txt"));
  if (!templ.open(QIODevice::ReadOnly)) Fail(QStringLiteral("no shop-template.txt in ") + demo);
  QString text = QString::fromUtf8(templ.readAll());
  text.replace(QStringLiteral("file://{{LOCAL}}/shirt-local.jpg"), QStringLiteral("{{PICTURES}}/shirt-bg.jpg"));
  text.replace(QStringLiteral("dress-2.jpg"), QStringLiteral("missing.jpg"));
  text.replace(QStringLiteral("{{PICTURES}}"), QString::fromStdString(serviceUrl) + QStringLiteral("/pictures"));
  const QString folder = work + QStringLiteral("/店铺数据");
  QDir().mkpath(folder + QStringLiteral("/春季新款"));
  QFile::copy(demo + QStringLiteral("/shop/main-1.jpg"), folder + QStringLiteral("/春季新款/main-1.jpg"));
  const QString csv = folder + QStringLiteral("/春季新款.csv");
  WriteUnicodeText(CorePath(csv), text::GbkFromUtf8(text.toStdString()), true);
  return csv;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: kestrum_wizard_tour DEMO-DIR WORK-DIR SHOTS-DIR\n");
    return 2;
  }
  const QString demo = QString::fromLocal8Bit(argv[1]);
  // In Qt's form, as the open dialog gives a name.
  const QString work = QDir::fromNativeSeparators(QString::fromLocal8Bit(argv[2]));
  const QString shots = QString::fromLocal8Bit(argv[3]);
  QDir().mkpath(shots);
  // No blinking caret: the same page gives the same picture every run.
  QApplication::setCursorFlashTime(0);
  InstallQtTranslations(app);
  PreferSimplifiedChineseFonts(app);

  WizardSetup setup;
  setup.config = platform::LoadConfiguration();
  // The program's own store: the registry on Windows.
  setup.settingsFile = platform::SettingsStore::DefaultPath();
  const QString csv = MakePackage(demo, work, setup.config.serviceUrl);
  RunTables tables;
  TfrmMain w(tables, setup);
  w.show();
  auto* pages = test::Child<QStackedWidget>(w, "PageControl");
  auto* next = test::Child<QPushButton>(w, "btnNext");
  auto page = [pages](int index) { return [pages, index] { return pages->currentIndex() == index; }; };

  // The status pictures are fetched while the window is made.
  test::Child<QLineEdit>(w, "edtUser")->setText(QStringLiteral("demo"));
  test::Child<QLineEdit>(w, "edtPass")->setText(QStringLiteral("demo"));
  test::Child<QCheckBox>(w, "chkrember")->setChecked(true);
  Save(w, shots, "1-login.png");

  next->click();
  WaitFor(page(tabpageLoginTaobao), QStringLiteral("the package page after the login"));
  Dialogs::SetNextFileName(csv);
  test::Child<QPushButton>(w, "btnSelectFile")->click();
  WaitFor([&] { return !w.IsLoading() && next->isEnabled(); }, QStringLiteral("the package to load"));
  if (tables.baobeiCount != 3) Fail(QStringLiteral("the package loaded %1 items, not 3").arg(tables.baobeiCount));
  Save(w, shots, "2-package.png");

  next->click();
  WaitFor(page(tabpageSelect), QStringLiteral("the album page"));
  test::Child<QRadioButton>(w, "radioSelectSite")->click();
  test::Child<QTreeWidget>(w, "siteList")->topLevelItem(0)->setCheckState(0, Qt::Checked);
  Save(w, shots, "3-albums.png");

  test::Child<QRadioButton>(w, "radioAll")->click();
  next->click();
  WaitFor(page(tabpageMoving), QStringLiteral("the moving page"));
  WaitFor([&] { return !w.IsMoving() && next->isEnabled(); }, QStringLiteral("the move to end"), 120000);
  auto* grid = test::Child<QTableWidget>(w, "BaobeiGrid");
  grid->selectRow(0);
  Q_EMIT grid->cellClicked(0, 0);
  Save(w, shots, "4-moving.png");
  int done = 0;
  for (const auto& item : tables.baobeiList) done += item.status == "1";
  if (done != 2) Fail(QStringLiteral("%1 items moved whole, not 2 (one picture is missing)").arg(done));

  // The repair dialog, then a retry through the repair button, which fails
  // again on the missing picture.
  {
    Tfrmrepaire repair(&w);
    repair.show();
    Save(repair, shots, "5-repair.png");
  }
  Dialogs::SetNextDialogResult(Tfrmrepaire::kRepair);
  test::Child<QPushButton>(w, "btnrestart")->click();
  WaitFor([&] { return !w.IsMoving() && next->isEnabled(); }, QStringLiteral("the repair to end"), 120000);

  next->click();
  WaitFor(page(TabSheet1), QStringLiteral("the export page"));
  Save(w, shots, "6-export.png");
  const QString archive = QFileInfo(csv).absolutePath() + QStringLiteral("/分销数据包.zip");
  Dialogs::SetNextFileName(archive);
  test::Child<QPushButton>(w, "btnCreatePackage")->click();
  if (!QFileInfo(archive).isFile()) Fail(QStringLiteral("no archive at ") + archive);
  auto* progress = test::Child<TfrmConfirmDir>(w, "frmConfirmDir");
  progress->ShowPercent(QStringLiteral("正在生成数据包..."), 42);
  progress->show();
  Save(*progress, shots, "7-progress.png");
  progress->hide();
  const auto box = Dialogs::MakeMessageBox(&w, Dialogs::Messages().back().text, w.windowTitle(), QMessageBox::NoIcon,
                                           QMessageBox::Ok, QMessageBox::NoButton);
  box->show();
  Save(*box, shots, "7-export-done.png");
  box->close();

  // The upgrade windows, in the language the program picks on a Chinese system.
  upgrader::SelectLanguage(upgrader::TauAutoUpgraderLanguage::wlAuto);
  Host host;
  host.login.HTTPUsername = "maker";
  QtUpgradeWindows windows;
  test::WhenModal("TauAutoUpgraderUpgradeMessageForm", [&](QWidget& question) {
    Save(question, shots, "8-update-question.png");
    test::Child<QPushButton>(question, "LaterBtn")->click();
  });
  windows.ShowUpgradeQuestion("3.0.5 版：搬家速度提高一倍，坏图自动修复。");
  windows.ShowProgressWindow(host);
  windows.UpdateProgress({"http://127.0.0.1:8080/tool/zazeverovoz", 1, 2, 3276800, 512.0, 4, 62, 31});
  Save(*test::ProgressWindow(), shots, "9-update-progress.png");
  windows.ShowFinishedState();
  Save(*test::ProgressWindow(), shots, "10-update-finished.png");
  windows.CloseProgressWindow();
  test::WhenModal("TauAutoUpgraderPasswordForm", [&](QWidget& password) {
    Save(password, shots, "11-update-password.png");
    test::Child<QPushButton>(password, "CancelBtn")->click();
  });
  windows.ShowPasswordDialog(host);

  // The next start fills in the login the seller asked to remember.
  {
    RunTables again;
    TfrmMain next(again, setup);
    if (test::Child<QLineEdit>(next, "edtUser")->text() != QStringLiteral("demo") ||
        !test::Child<QCheckBox>(next, "chkrember")->isChecked())
      Fail(QStringLiteral("the next start did not remember the login"));
  }

  const QStringList unused = Dialogs::UnusedScript();
  if (!unused.isEmpty()) Fail(QStringLiteral("never asked: ") + unused.join(QStringLiteral("; ")));
  std::printf("the tour ended: every page shown\n");
  return 0;
}
