// The upgrader's three windows, driven through the interface the upgrader
// uses, offscreen.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "LoopbackUpdateFile.h"
#include "UpgradeWindowsSupport.h"
#include "app/ApplicationTitle.h"
#include "app/ChineseFonts.h"
#include "app/Dialogs.h"
#include "app/QtUpgradeWindows.h"
#include "app/TfrmMain.h"
#include "app/UiCaller.h"
#include "app/UpgradeFormParts.h"
#include "upgrader/HttpDownloader.h"
#include "upgrader/UpgradeWindows.h"

using namespace kestrum;
using app::Dialogs;
using upgrader::TauAutoUpgraderLanguage;

namespace {

class Host : public upgrader::UpgradeWindowsHost {
 public:
  upgrader::TauAutoUpgraderWizard wizard;
  upgrader::TauLoginComponent login;
  // Feeds the password dialog's text, which Password expects to quote as "mover-2.0.tar.gz".
  // PasswordRefusedThenCancelled changes it to show that a refusal belongs to one file.
  std::string fileName = "mover-2.0.tar.gz";
  int completions = 0;
  int aborts = 0;
  // Download sets this, so an abandon coming from the windows also aborts the running request.
  // Left empty, AbortUpgrade only counts.
  std::function<void()> onAbort;

  const upgrader::TauAutoUpgraderWizard& Wizard() const override { return wizard; }
  upgrader::TauLoginComponent& Login() override { return login; }
  std::string FileNameFromURL() const override { return fileName; }
  void SetCompletion() override { ++completions; }
  void AbortUpgrade(bool silent) override {
    // A silent abort fails the test here. On failure QVERIFY returns from the function, so the
    // abort is then not counted.
    QVERIFY(!silent);
    ++aborts;
    if (onAbort) onAbort();
  }
};

using test::AddQuestionAnswerRows;
using test::AnswerBy;
using test::Child;
using test::LoopbackFile;
using test::Msg;
using test::ProgressWindow;
using test::Utf8;
using test::WhenModal;

// The controls whose text does not fit where it stands, which stand outside
// their parent, or which are drawn over a group's title or over each other.
QStringList Clipped(QWidget& window) {
  // Each problem found adds one readable entry. Callers join the list with "; " and compare it to
  // an empty string, so a failure names every clipped control at once.
  QStringList clipped;
  // Visibility is judged relative to the window, so controls inside a hidden group count as hidden
  // and are skipped.
  auto shown = [&](QWidget* w) { return w->isVisibleTo(&window); };
  for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
    if (!shown(group)) continue;
    // The title's rectangle is asked of the group's own style, built the way a QGroupBox paints
    // itself. The check then follows the style in use rather than a fixed offset.
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // Only direct children are compared, because their geometry is in the group's coordinates, the
    // same as the title rectangle.
    const QList<QWidget*> lines = group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Each pair of children is compared once, with j starting after i: four shown children give
    // six comparisons.
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (!shown(lines[i])) continue;
      if (lines[i]->geometry().intersects(title)) clipped << lines[i]->objectName() + QStringLiteral(" over the title");
      for (qsizetype j = i + 1; j < lines.size(); ++j)
        if (shown(lines[j]) && lines[i]->geometry().intersects(lines[j]->geometry()))
          clipped << lines[i]->objectName() + QStringLiteral(" over ") + lines[j]->objectName();
    }
  }
  // Each named control is checked only when it is found and shown, so windows without a heading or
  // without one of these names pass this part.
  if (auto* heading = window.findChild<QLabel*>(QStringLiteral("WizardTitle")))
    for (const char* below : {"LCurrentFile", "LAllFiles", "AfterNote"})
      if (auto* w = window.findChild<QWidget*>(QLatin1String(below));
          w != nullptr && shown(w) && w->geometry().intersects(heading->geometry()))
        clipped << QStringLiteral("WizardTitle over ") + QLatin1String(below);
  // The separator line runs beside the program's name, never through it.
  if (auto* line = window.findChild<QWidget*>(QStringLiteral("Bevel1")))
    for (const char* name : {"AboutLabel", "AboutShadow"})
      if (auto* label = window.findChild<QLabel*>(QLatin1String(name));
          label != nullptr && shown(label) && shown(line) &&
          line->geometry().intersects(QRect(label->pos(), label->sizeHint())))
        clipped << QStringLiteral("Bevel1 through ") + QLatin1String(name);
  // Every shown descendant is checked for lying outside its parent, and labels, buttons and group
  // titles also for text that does not fit.
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!shown(w)) continue;
    const QString name = w->objectName();
    // Geometry is in parent coordinates and rect() starts at 0,0, so this asks whether the control
    // lies wholly inside its parent. A control one pixel past the right edge is reported as
    // "outside".
    if (!w->parentWidget()->rect().contains(w->geometry())) clipped << name + QStringLiteral(" outside");
    // Empty labels are skipped, since there is no text to clip.
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !label->text().isEmpty()) {
      const QSize hint = label->sizeHint();
      // Wrapped labels are measured by the height their text needs at their present width; others
      // by their size hint in both directions. For example, a wrapped label needing three 16-pixel
      // lines must be at least 48 high.
      const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                          : hint.width() <= label->width() && hint.height() <= label->height();
      if (!fits) clipped << name + QStringLiteral(": ") + label->text();
    }
    // The button's width is compared to the width app::ButtonTextWidth gives for it.
    if (auto* button = qobject_cast<QPushButton*>(w);
        button != nullptr && app::ButtonTextWidth(button) > button->width())
      clipped << name + QStringLiteral(": ") + button->text();
    // The title's advance plus 16 pixels must fit the group's width: a 100-pixel title fails in a
    // group narrower than 116.
    if (auto* group = qobject_cast<QGroupBox*>(w);
        group != nullptr && group->fontMetrics().horizontalAdvance(group->title()) + 16 > group->width())
      clipped << name + QStringLiteral(": ") + group->title();
  }
  return clipped;
}

// The downloader feeding the progress window, as the upgrade run does.
struct Download {
  // Members are built in declaration order: ui is built on context, and http on ui. These three
  // lines must keep this order.
  QObject context;
  app::UiCaller ui{&context};
  upgrader::TauCustomHTTP http{ui};
  // Set by the callbacks below. Tests poll them with QTRY, since the transfer advances through the
  // event loop.
  bool done = false, aborted = false;

  // The lambdas keep references to windows and host, and the host keeps one to this object. Tests
  // therefore declare both before the Download, so it is destroyed first.
  Download(upgrader::UpgradeWindows& windows, Host& host, const std::string& url) {
    http.URL = url;
    // Maps the downloader's report onto an UpgradeProgress with one file of one. The same percent
    // goes to the current file and to all files, since the one file is the whole download.
    http.OnTransferProgress = [&windows](upgrader::TauCustomHTTP& h, const std::string&, uint64_t total, uint64_t,
                                         uint32_t, uint32_t left, uint8_t percent, float rate, const std::string&) {
      windows.UpdateProgress({h.URL, 1, 1, total, rate, left, percent, percent});
    };
    http.OnDone = [this](upgrader::TauCustomHTTP&, const std::string&, const std::string&, uint64_t) { done = true; };
    http.OnRequestAborted = [this](upgrader::TauCustomHTTP&) { aborted = true; };
    // Lets an abandon from the close question reach the request. CancelQuestion then waits for
    // `aborted`.
    host.onAbort = [this] { http.AbortRequest(false, false); };
  }
  ~Download() {
    // A request still running, as when a test fails mid-download, is aborted before the members go
    // away.
    if (http.Busy()) http.AbortRequest(false, true);
    // Runs before http and ui are destroyed, which happens in reverse declaration order.
    ui.Abandon();
  }
};

}  // namespace

// QtTest runs every private slot, with init before each and cleanup after each. A slot ending in
// _data supplies the rows for the slot of the same name.
class UpgradeWindowsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Clears the scripted dialog answers and recorded messages, and switches back to English.
  // Expected texts then hold even after a test that chose Chinese.
  void init() {
    Dialogs::ResetForTests();
    upgrader::SelectLanguage(TauAutoUpgraderLanguage::wlEnglish);
  }
  void cleanup() {
    // Every answer a test scripted with SetNextAnswer must have been used.
    QCOMPARE(Dialogs::UnusedScript(), QStringList());
    // Retried because a closed progress window may only go away once the event loop runs.
    QTRY_VERIFY(ProgressWindow() == nullptr);
  }

  void QuestionAnswers_data() { AddQuestionAnswerRows(); }
  void QuestionAnswers() {
    QFETCH(QString, how);
    QFETCH(bool, yes);
    QString text, title;
    // Registered before the call, because ShowUpgradeQuestion does not return until the window is
    // answered. The callback records what it saw and then answers in the row's way.
    WhenModal("TauAutoUpgraderUpgradeMessageForm", [&](QWidget& w) {
      text = Child<QLabel>(w, "Label1")->text();
      title = w.windowTitle();
      QCOMPARE(Child<QPushButton>(w, "YesBtn")->text(), Msg(14));
      QCOMPARE(Child<QPushButton>(w, "LaterBtn")->text(), Msg(19));
      QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
      QCOMPARE(w.width(), 318);
      QCOMPARE(Child<QPushButton>(w, "LaterBtn")->geometry(), QRect(167, 13, 75, 23));
      AnswerBy(w, how);
    });
    app::QtUpgradeWindows windows;
    // True only for the rows whose "yes" column is true.
    QCOMPARE(windows.ShowUpgradeQuestion("Faster moving."), yes);
    QCOMPARE(title, Msg(0));
    QCOMPARE(text, QStringLiteral("A newer version of %1 was released.\n\nFaster moving.\n\nDo you want to update "
                                  "your version with the latest one?")
                       .arg(app::ApplicationTitle()));
  }

  // With no message from the info file only the two line breaks stay; the
  // window's height follows the text.
  void QuestionWithoutMessage() {
    // Each answered window writes its height through the pointer and moves it on, so the first
    // question fills heights[0] and the second heights[1].
    QString text;
    int heights[2] = {};
    int* height = heights;
    app::QtUpgradeWindows windows;
    auto answer = [&](QWidget& w) {
      text = Child<QLabel>(w, "Label1")->text();
      *height++ = w.height();
      Child<QPushButton>(w, "LaterBtn")->click();
    };
    WhenModal("TauAutoUpgraderUpgradeMessageForm", answer);
    QVERIFY(!windows.ShowUpgradeQuestion(""));
    QVERIFY(text.contains(QStringLiteral("released.\n\nDo you")));
    WhenModal("TauAutoUpgraderUpgradeMessageForm", answer);
    QVERIFY(!windows.ShowUpgradeQuestion("Faster.\nSafer.\nSmaller."));
    // Two more lines of text and two more line breaks.
    QCOMPARE(heights[1] - heights[0], 4 * QFontMetrics(QApplication::font()).lineSpacing());
  }

  void ProgressDuringDownload() {
    // The file is held until Release, so the window can be checked mid-download.
    LoopbackFile file(LoopbackFile::Mode::Held, "kestrum-2.0.bin");
    Host host;
    app::QtUpgradeWindows windows;
    // The progress window is not modal, so this returns at once and ProgressWindow() finds it.
    windows.ShowProgressWindow(host);
    QWidget* w = ProgressWindow();
    QVERIFY(w != nullptr);
    // The designed size, taller where the font needs it.
    QCOMPARE(w->width(), 463);
    QVERIFY(w->height() >= 281);
    QCOMPARE(w->windowTitle(), Msg(0));
    QCOMPARE(Child<QLabel>(*w, "WizardTitle")->text(), Msg(1));
    QCOMPARE(Child<QLabel>(*w, "LEstimatedTime")->text(), Msg(22));
    // Group titles are padded with one space on each side.
    QCOMPARE(Child<QGroupBox>(*w, "LCurrentFile")->title(), u' ' + Msg(3) + u' ');
    QCOMPARE(Child<QGroupBox>(*w, "LAllFiles")->title(), u' ' + Msg(4) + u' ');
    QCOMPARE(Child<QLabel>(*w, "AboutLabel")->text(), u' ' + Utf8(upgrader::StringUtf8(40999)) + u' ');
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!w->isModal());
    auto* finish = Child<QPushButton>(*w, "FinishBtn");
    auto* cancel = Child<QPushButton>(*w, "CancelBtn");
    QVERIFY(!finish->isEnabled());
    QCOMPARE(finish->text(), Msg(18));
    // English needs no room beyond the standard places.
    QCOMPARE(QRect(finish->x(), 0, finish->width(), 0), QRect(296, 0, 75, 0));
    QCOMPARE(QRect(cancel->x(), 0, cancel->width(), 0), QRect(380, 0, 75, 0));
    // The button's bottom edge sits 9 pixels above the window's bottom.
    QCOMPARE(cancel->geometry().bottom(), w->height() - 9);
    QVERIFY(cancel->isEnabled());

    Download download(windows, host, file.Url());
    // Progress reaches the window through Download's callback, hence the QTRY below.
    QVERIFY(download.http.StartRequest());
    auto* url = Child<QLineEdit>(*w, "FileURL");
    QTRY_COMPARE(url->text(), Utf8(file.Url()));
    QVERIFY(url->isReadOnly());
    QCOMPARE(Child<QLabel>(*w, "AllDownloading")->text(), QStringLiteral("Downloading 1 of 1"));
    // The held file's size, shown in Kb with one decimal.
    QCOMPARE(Child<QLabel>(*w, "LFileSize")->text(), QStringLiteral("File size: 128.0 Kb"));
    QVERIFY(Child<QLabel>(*w, "LTransferRate")->text().startsWith(QStringLiteral("Transfer rate: ")));
    // The time left reads hours, minutes and seconds, as h:mm:ss.
    QVERIFY(Child<QLabel>(*w, "LEstimatedTime")
                ->text()
                .contains(QRegularExpression(QStringLiteral(": \\d+:\\d\\d:\\d\\d$"))));
    // The file is still held, so the bar cannot be full yet.
    QVERIFY(Child<QProgressBar>(*w, "ProgressCurrentFile")->value() < 100);

    file.Release();
    QTRY_VERIFY(download.done);
    // Both bars reach 100 on completion: the callback passes the same percent to each.
    QCOMPARE(Child<QProgressBar>(*w, "ProgressCurrentFile")->value(), 100);
    QCOMPARE(Child<QProgressBar>(*w, "ProgressAllFiles")->value(), 100);

    windows.ShowFinishedState();
    QCOMPARE(Child<QLabel>(*w, "WizardTitle")->text(), Msg(2));
    QCOMPARE(Child<QLabel>(*w, "AfterNote")->text(),
             Utf8(upgrader::FormatMessage(10, {app::ApplicationTitle().toStdString()})));
    QVERIFY(!Child<QGroupBox>(*w, "LCurrentFile")->isVisible());
    QVERIFY(!Child<QGroupBox>(*w, "LAllFiles")->isVisible());
    QVERIFY(!cancel->isEnabled());
    QVERIFY(finish->isEnabled());
    QCOMPARE(finish->text(), Msg(16));
    // Either focus counts, since offscreen the window's activation may lag the focus it set.
    QCOMPARE(QApplication::focusWidget() == finish || w->focusWidget() == finish, true);

    // Enter on the window presses FinishBtn, which reports completion once and closes the window.
    QTest::keyClick(w, Qt::Key_Return);
    QTRY_VERIFY(!windows.ProgressWindowOpen());
    QCOMPARE(host.completions, 1);
    QCOMPARE(host.aborts, 0);  // so the run goes on to restart
  }

  // The close question during the download, asked for CancelBtn, its
  // letter, Enter, Esc and the close box. Its default is the safe answer:
  // left to it (Enter on the question), the download goes on.
  void CancelQuestion_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");  // NoButton: the question's default
    QTest::addColumn<bool>("abandoned");
    // Five ways times two answers give ten rows, named like "Esc, No".
    for (const char* how : {"CancelBtn", "key C", "Enter", "Esc", "close"}) {
      QTest::newRow(QByteArray(how).append(", Yes").constData()) << how << int(QMessageBox::Yes) << true;
      QTest::newRow(QByteArray(how).append(", No").constData()) << how << int(QMessageBox::No) << false;
    }
    // Nothing is scripted for this row, so the question falls back to its own default, which must
    // leave the download running.
    QTest::newRow("CancelBtn, the default") << "CancelBtn" << int(QMessageBox::NoButton) << false;
  }
  void CancelQuestion() {
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, abandoned);
    LoopbackFile file(LoopbackFile::Mode::Held, "kestrum-2.0.bin");
    Host host;
    app::QtUpgradeWindows windows;
    windows.ShowProgressWindow(host);
    QWidget* w = ProgressWindow();
    QVERIFY(w != nullptr);
    Download download(windows, host, file.Url());
    QVERIFY(download.http.StartRequest());
    QTRY_VERIFY(!Child<QLineEdit>(*w, "FileURL")->text().isEmpty());

    // The scripted answer must be set before the window is answered, since the question is asked
    // during AnswerBy.
    if (answer != QMessageBox::NoButton) Dialogs::SetNextAnswer(QMessageBox::StandardButton(answer));
    // Every one of the five ways asks the same question; none closes the window straight away.
    AnswerBy(*w, how);
    QTRY_COMPARE(Dialogs::Messages().size(), size_t{1});
    QCOMPARE(Dialogs::Messages().front().text, Msg(27));
    QCOMPARE(Dialogs::Messages().front().caption, app::ApplicationTitle());
    QCOMPARE(Dialogs::Messages().front().icon, QMessageBox::Question);

    // Yes ends the run. SetCompletion and AbortUpgrade are each called once, and host.onAbort
    // aborts the request.
    if (abandoned) {
      QTRY_VERIFY(!windows.ProgressWindowOpen());
      QCOMPARE(host.completions, 1);
      QCOMPARE(host.aborts, 1);  // no restart follows
      QTRY_VERIFY(download.aborted);
      return;
    }
    // Gives a window that was wrongly closing 20 ms to do so before the check.
    QTest::qWait(20);
    QVERIFY(windows.ProgressWindowOpen());
    QCOMPARE(Dialogs::Messages().front().parent.data(), w);  // in front of it
    QCOMPARE(host.completions + host.aborts, 0);
    file.Release();  // the download goes on undisturbed
    QTRY_VERIFY(download.done);
    QCOMPARE(Child<QProgressBar>(*w, "ProgressCurrentFile")->value(), 100);
    // Closing from the run itself does not count as a completion.
    windows.CloseProgressWindow();
    QCOMPARE(host.completions, 0);
  }

  // Finished, there is nothing left to abandon: every way of closing the
  // window does what its OK does, and nothing is asked.
  void FinishedWindowClosesAsItsOK_data() {
    QTest::addColumn<QString>("how");
    // One row per way, named after it.
    for (const char* how : {"FinishBtn", "key O", "Enter", "Esc", "close"}) QTest::newRow(how) << how;
  }
  void FinishedWindowClosesAsItsOK() {
    QFETCH(QString, how);
    Host host;
    app::QtUpgradeWindows windows;
    windows.ShowProgressWindow(host);
    QWidget* w = ProgressWindow();
    // Shown finished without any download, since only the finished state matters here.
    windows.ShowFinishedState();
    AnswerBy(*w, how);
    QTRY_VERIFY(!windows.ProgressWindowOpen());
    QCOMPARE(host.completions, 1);
    QCOMPARE(host.aborts, 0);  // so the run goes on to restart
    // Nothing is asked once the run is finished.
    QCOMPARE(Dialogs::Messages().size(), size_t{0});
  }

  // The progress window opens beside the main window where the screen has
  // room, else over its top-right corner: never over its buttons, where a
  // click meant for "下一步" would land on CancelBtn.
  void ProgressWindowKeepsClearOfTheButtons_data() {
    QTest::addColumn<QSize>("mainSize");
    QTest::addColumn<bool>("beside");
    // A main window this size leaves no room beside it, so the progress window must go over its
    // top-right corner.
    QTest::newRow("the wizard's size") << QSize(797, 483) << false;
    QTest::newRow("room beside it") << QSize(200, 300) << true;
  }
  void ProgressWindowKeepsClearOfTheButtons() {
    QFETCH(QSize, mainSize);
    QFETCH(bool, beside);
    QDialog main;
    main.setFixedSize(mainSize);
    QList<QPushButton*> buttons;
    // Four buttons along the bottom, right to left: button i sits at x = width − 100(i+1), y =
    // height − 43, 90 by 30. At 797×483, button 0 is at (697, 440) and button 3 at (397, 440).
    for (int i = 0; i < 4; ++i) buttons << new QPushButton(QStringLiteral("下一步"), &main);
    for (int i = 0; i < 4; ++i)
      buttons[i]->setGeometry(mainSize.width() - 100 * (i + 1), mainSize.height() - 43, 90, 30);
    // At the origin, the room beside the main window depends only on its width.
    main.move(0, 0);
    main.show();
    Host host;
    app::QtUpgradeWindows windows(&main);
    windows.ShowProgressWindow(host);
    QWidget* w = ProgressWindow();
    // The frame geometry includes the title bar and is in global coordinates. Each button's
    // rectangle is mapped to global coordinates before comparing.
    const QRect progress = w->frameGeometry();
    QVERIFY2(w->screen()->availableGeometry().contains(progress),
             qPrintable(QDebug::toString(progress) + QDebug::toString(w->screen()->availableGeometry())));
    for (QPushButton* button : buttons) {
      const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
      QVERIFY2(!progress.intersects(shown), qPrintable(QDebug::toString(progress) + QDebug::toString(shown)));
    }
    // "Beside" means the progress window's left edge lies past the main window's right edge.
    QCOMPARE(progress.left() > main.frameGeometry().right(), beside);
    windows.CloseProgressWindow();
  }

  // Whatever opens while the progress window stays on top opens in front of
  // it and takes the keyboard: the password dialog, and a question the main
  // window asks (it answers to a plain Y).
  void WindowsOpenInFrontOfTheProgressWindow() {
    QDialog main;
    main.show();
    Host host;
    app::QtUpgradeWindows windows;
    windows.ShowProgressWindow(host);
    QWidget* progress = ProgressWindow();
    QVERIFY(progress->windowFlags() & Qt::WindowStaysOnTopHint);

    bool passwordInFront = false;
    WhenModal("TauAutoUpgraderPasswordForm", [&](QWidget& w) {
      // The dialog must be active, on top, and a child of the progress window.
      passwordInFront = QApplication::activeWindow() == &w && (w.windowFlags() & Qt::WindowStaysOnTopHint) &&
                        w.parentWidget() == progress;
      Child<QPushButton>(w, "CancelBtn")->click();
    });
    QVERIFY(!windows.ShowPasswordDialog(host));
    QVERIFY(passwordInFront);

    // Made for the main window; the check after exec shows it has been moved in front of the
    // progress window.
    const auto box =
        Dialogs::MakeMessageBox(&main, QStringLiteral("您确定要退出数据包工具吗?"), QStringLiteral("提示信息"),
                                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    box->setObjectName(QStringLiteral("question"));
    bool boxInFront = false;
    WhenModal("question", [&](QWidget& w) {
      boxInFront = QApplication::activeWindow() == &w && (w.windowFlags() & Qt::WindowStaysOnTopHint);
      // Y alone picks Yes, so exec must return Yes.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y);
    });
    QCOMPARE(box->exec(), int(QMessageBox::Yes));
    QVERIFY(boxInFront);
    QCOMPARE(box->parentWidget(), progress);  // the desktop keeps it above its parent
    windows.CloseProgressWindow();
  }

  // A box already open when the update is offered (an error of the start-up)
  // is not covered by the question: the question waits until it is answered.
  // When that box was the close question and the seller quit, nothing is asked.
  void TheOfferWaitsForAnOpenBox_data() {
    QTest::addColumn<bool>("quit");
    QTest::newRow("box answered") << false;
    QTest::newRow("the seller quit meanwhile") << true;
  }
  void TheOfferWaitsForAnOpenBox() {
    QFETCH(bool, quit);
    QDialog main;
    main.show();
    const auto box =
        Dialogs::MakeMessageBox(&main, QStringLiteral("无法连接到服务器，对方拒绝了连接。"), app::ApplicationTitle(),
                                QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton);
    box->setObjectName(QStringLiteral("startUpBox"));
    app::QtUpgradeWindows windows(&main);
    // `offered` starts true, so the QTRY below only passes once ShowUpgradeQuestion has returned
    // false.
    bool offered = true, askedWhileTheBoxWasOpen = false, boxGoneWhenAsked = false, asked = false;
    WhenModal("startUpBox", [&](QWidget& shown) {
      // A zero timer started inside the box's exec loop, so the question is offered while the box
      // is open.
      QTimer::singleShot(0, [&] { offered = windows.ShowUpgradeQuestion("Faster moving."); });
      // After 300 ms the test checks that no question window is visible. When the row says so it
      // hides the main window, then closes the box with OK.
      QTimer::singleShot(300, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->objectName() == QLatin1String("TauAutoUpgraderUpgradeMessageForm") && top->isVisible())
            askedWhileTheBoxWasOpen = true;
        if (quit) main.hide();
        static_cast<QMessageBox&>(shown).button(QMessageBox::Ok)->click();
      });
    });
    // Polls every 5 ms for the question as the active modal window. It answers Later and records
    // whether the box had already closed.
    QTimer answer;  // answers the question if it comes, and goes with the test
    connect(&answer, &QTimer::timeout, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (w == nullptr || w->objectName() != QLatin1String("TauAutoUpgraderUpgradeMessageForm")) return;
      asked = true;
      boxGoneWhenAsked = !box->isVisible();
      Child<QPushButton>(*w, "LaterBtn")->click();
    });
    answer.start(5);
    // Blocks until the box's OK is clicked by the timer above.
    box->exec();
    QTRY_VERIFY(!offered);
    QVERIFY(!askedWhileTheBoxWasOpen);
    QCOMPARE(asked, !quit);
    if (!quit) QVERIFY(boxGoneWhenAsked);
  }

  // The run may close the progress window while the password dialog, its
  // child, is open: the dialog goes with it and counts as a cancel.
  void PasswordDialogGoesWithTheProgressWindow() {
    Host host;
    app::QtUpgradeWindows windows;
    windows.ShowProgressWindow(host);
    // QPointer turns null when the dialog is deleted, so the check after the call proves it was
    // destroyed, not just hidden.
    QPointer<QWidget> dialog;
    WhenModal("TauAutoUpgraderPasswordForm", [&](QWidget& w) {
      dialog = &w;
      windows.CloseProgressWindow();
      // Should it outlive its parent, it is answered rather than left open.
      QTimer::singleShot(500, [&] {
        if (dialog) Child<QPushButton>(*dialog, "CancelBtn")->click();
      });
    });
    QVERIFY(!windows.ShowPasswordDialog(host));
    QVERIFY(dialog.isNull());
    QTRY_VERIFY(ProgressWindow() == nullptr);
  }

  // The seller works in the main window while the files come in; when the
  // run is finished, Enter presses FinishBtn rather than a button behind.
  void FinishedStateTakesTheKeyboard() {
    QDialog main;
    auto* next = new QPushButton(QStringLiteral("下一步"), &main);
    next->setDefault(true);
    QSignalSpy pressed(next, &QPushButton::clicked);
    main.show();
    Host host;
    app::QtUpgradeWindows windows;
    windows.ShowProgressWindow(host);
    QWidget* w = ProgressWindow();
    // The progress window first takes activation. The test then hands it back to the main window,
    // as the seller would.
    QTRY_COMPARE(QApplication::activeWindow(), w);
    main.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &main);

    windows.ShowFinishedState();
    QTRY_COMPARE(QApplication::activeWindow(), w);
    QCOMPARE(QApplication::focusWidget(), Child<QPushButton>(*w, "FinishBtn"));
    // With no widget given, QTest sends the key to where the keyboard focus is, as a real key
    // press would land.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    QTRY_VERIFY(!windows.ProgressWindowOpen());
    QCOMPARE(host.completions, 1);
    // The main window's default button must never have been pressed.
    QCOMPARE(pressed.count(), 0);
  }

  void HideFileLocation() {
    Host plain, hidden;
    hidden.wizard.HideFileLocation = true;
    // Each call opens a fresh progress window for the given host, so the plain and hidden layouts
    // never share a window. A hidden control gives an empty rectangle.
    auto geometry = [](Host& host, const char* name) {
      app::QtUpgradeWindows windows;
      windows.ShowProgressWindow(host);
      QWidget* w = ProgressWindow();
      QWidget* control = Child<QWidget>(*w, name);
      const QRect r = control->isVisibleTo(w) ? control->geometry() : QRect();
      windows.CloseProgressWindow();
      return r;
    };
    QCOMPARE(geometry(hidden, "FileURL"), QRect());
    QCOMPARE(geometry(hidden, "LDownloadingFileFrom"), QRect());
    // With the address hidden, the size line moves up to where the address label stood.
    QCOMPARE(geometry(hidden, "LFileSize").top(), geometry(plain, "LDownloadingFileFrom").top());
    // 16 and 20 pixels apart at the designed font; more where the lines are taller.
    const int line = geometry(plain, "LTransferRate").top() - geometry(plain, "LFileSize").top();
    QVERIFY(line >= 16);
    QCOMPARE(geometry(hidden, "LTransferRate").top(), geometry(hidden, "LFileSize").top() + line);
    QCOMPARE(geometry(hidden, "LEstimatedTime").top(), geometry(hidden, "LTransferRate").top() + line);
    // The progress bar sits one line step plus 4 pixels below the time line.
    QCOMPARE(geometry(hidden, "ProgressCurrentFile").top(), geometry(hidden, "LEstimatedTime").top() + line + 4);
    // The group moves 10 down and loses the address lines (30 at the designed font).
    const QRect group = geometry(plain, "LCurrentFile");
    const int addressLines = geometry(plain, "LFileSize").top() - geometry(plain, "LDownloadingFileFrom").top();
    QVERIFY(addressLines >= 30);
    // The group's top moves 10 down and its bottom moves up by addressLines − 10. At the designed
    // 30 pixels that is top +10 and bottom −20, 30 pixels shorter in all.
    QCOMPARE(geometry(hidden, "LCurrentFile"), group.adjusted(0, 10, 0, 10 - addressLines));
  }

  void OwnPicture() {
    Host host;
    // A solid colour fills the whole picture, so any pixel read back must show it if the picture
    // is used.
    QImage own(118, 218, QImage::Format_RGB32);
    own.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    own.save(&buffer, "PNG");
    // The PNG bytes go into the wizard as a string; the progress window decodes them for Image1.
    host.wizard.Pic118x218.assign(png.constData(), static_cast<size_t>(png.size()));
    app::QtUpgradeWindows windows;
    windows.ShowProgressWindow(host);
    const QImage shown = Child<QLabel>(*ProgressWindow(), "Image1")->pixmap().toImage();
    QCOMPARE(shown.pixelColor(50, 100), QColor(10, 200, 30));
    windows.CloseProgressWindow();
  }

  void Password_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("ok");
    QTest::newRow("OKBtn") << "OKBtn" << true;
    QTest::newRow("Enter") << "Enter" << true;
    QTest::newRow("CancelBtn") << "CancelBtn" << false;
    QTest::newRow("Esc") << "Esc" << false;
    QTest::newRow("close box") << "close" << false;
  }
  void Password() {
    QFETCH(QString, how);
    QFETCH(bool, ok);
    Host host;
    host.login.HTTPUsername = "maker";
    host.login.HTTPPassword = "old secret";
    QString text, user, password, stars;
    bool masked = false;
    WhenModal("TauAutoUpgraderPasswordForm", [&](QWidget& w) {
      text = Child<QLabel>(w, "Label1")->text();
      auto* userEdit = Child<QLineEdit>(w, "UsernameEdit");
      auto* passwordEdit = Child<QLineEdit>(w, "PasswordEdit");
      user = userEdit->text();
      password = passwordEdit->text();
      masked = passwordEdit->echoMode() == QLineEdit::Password;
      QCOMPARE(w.windowTitle(), Msg(11));
      userEdit->setText(QStringLiteral("buyer"));
      QTest::keyClicks(passwordEdit, QStringLiteral("s3cret"));
      stars = passwordEdit->displayText();
      // Enter is pressed on the password field, where the typed text is.
      AnswerBy(w, how, passwordEdit);
    });
    app::QtUpgradeWindows windows;
    QCOMPARE(windows.ShowPasswordDialog(host), ok);
    QVERIFY(text.startsWith(QStringLiteral("Access to remote file \"mover-2.0.tar.gz\" is password protected.")));
    QCOMPARE(user, QStringLiteral("maker"));
    // The field starts empty, even though the login already holds a password.
    QCOMPARE(password, QString());
    QVERIFY(masked);
    QCOMPARE(stars, QStringLiteral("******"));  // stars, as the guide shows them
    // The login takes the typed values only when the dialog is accepted; otherwise the old ones
    // stay.
    QCOMPARE(host.login.HTTPUsername, std::string(ok ? "buyer" : "maker"));
    QCOMPARE(host.login.HTTPPassword, std::string(ok ? "s3cret" : "old secret"));
  }

  // Asked again for the file whose password was just given, the dialog says
  // that it was refused and takes the keyboard to the password; a cancel
  // tells that nothing was installed and that the update comes back.
  void PasswordRefusedThenCancelled() {
    Host host;
    host.login.HTTPUsername = "buyer";
    app::QtUpgradeWindows windows;
    struct Seen {
      bool refusedShown = false;
      QString refused;
      QWidget* focus = nullptr;
      QWidget* passwordEdit = nullptr;
    };
    auto answer = [&](Seen& seen, const char* button) {
      // Captures seen and button by value or reference explicitly, since the lambda runs later,
      // inside ShowPasswordDialog.
      WhenModal("TauAutoUpgraderPasswordForm", [&seen, button](QWidget& w) {
        auto* refused = Child<QLabel>(w, "LRefused");
        seen.refusedShown = refused->isVisible();
        seen.refused = refused->text();
        seen.focus = w.focusWidget();
        seen.passwordEdit = Child<QLineEdit>(w, "PasswordEdit");
        Child<QPushButton>(w, button)->click();
      });
    };
    Seen first, again, otherFile;
    answer(first, "OKBtn");
    // The first request for this file shows no refusal.
    QVERIFY(windows.ShowPasswordDialog(host));
    QVERIFY(!first.refusedShown);
    answer(again, "OKBtn");
    // Asked again for the same file after an OK, the dialog shows the refusal and puts focus on
    // the password.
    QVERIFY(windows.ShowPasswordDialog(host));
    QVERIFY(again.refusedShown);
    QCOMPARE(again.refused, QStringLiteral("帐号或密码错误，请重新输入。"));
    QCOMPARE(again.focus, again.passwordEdit);
    // A different file name means the earlier password was not refused for it.
    host.fileName = "mover-data.bin";
    answer(otherFile, "CancelBtn");
    QVERIFY(!windows.ShowPasswordDialog(host));
    QVERIFY(!otherFile.refusedShown);
    // Cancelling reports one informational message.
    QCOMPARE(Dialogs::Messages().size(), size_t{1});
    QCOMPARE(Dialogs::Messages().back().text, QStringLiteral("没有安装更新。下次启动程序时会再次提示您升级。"));
    QCOMPARE(Dialogs::Messages().back().icon, QMessageBox::Information);
  }

  // The upgrader's refusal of a badly signed release: the sentence in
  // Chinese, the library's reason under the details.
  void UpgraderBoxFoldsTheReason() {
    app::QtUpgraderMessageBox box(nullptr);
    // The reason line in English is moved to the details.
    box.Show(
        "Kestrum数据包工具",
        "找到的更新没有发布者的有效签名，已被拒绝，程序没有任何改动。\n原因：the signature does not match the file",
        upgrader::mbOK | upgrader::mbIconError);
    // The reason here is Chinese, so the text stays whole.
    box.Show("Kestrum数据包工具", "更新没有安装。\n原因：磁盘已满", upgrader::mbOK | upgrader::mbIconError);
    QCOMPARE(Dialogs::Messages().size(), size_t{2});
    QCOMPARE(Dialogs::Messages()[0].text,
             QStringLiteral("找到的更新没有发布者的有效签名，已被拒绝，程序没有任何改动。"));
    QCOMPARE(Dialogs::Messages()[0].details, QStringLiteral("the signature does not match the file"));
    QCOMPARE(Dialogs::Messages()[0].icon, QMessageBox::Critical);
    QCOMPARE(Dialogs::Messages()[1].text,
             QStringLiteral("更新没有安装。\n原因：磁盘已满"));  // Chinese stays where it is
  }

  // The downloader meets a 401: the dialog's answer decides whether the
  // request is tried again with what was typed.
  void PasswordAfter401_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
  }
  void PasswordAfter401() {
    QFETCH(bool, ok);
    LoopbackFile file(LoopbackFile::Mode::NeedsLogin, "kestrum-2.0.bin");

    // The downloader is the upgrader's login here, as in the upgrade run.
    struct DownloadHost : Host {
      upgrader::TauCustomHTTP* http = nullptr;
      // Returns the downloader itself, so the dialog reads and writes the downloader's own
      // username and password.
      upgrader::TauLoginComponent& Login() override { return *http; }
      std::string FileNameFromURL() const override { return http->FileNameFromURL(); }
    } host;
    app::QtUpgradeWindows windows;
    Download download(windows, host, file.Url());
    // Set after the Download is built and before any request, the first point where Login can be
    // called.
    host.http = &download.http;
    download.http.HTTPUsername = "buyer";
    QString text;
    long status = 0;
    // On a 401 the password dialog decides: OK retries with the typed password, while Cancel ends
    // the request in an HTTP error.
    download.http.OnAuthorizationRequest = [&](upgrader::TauCustomHTTP&, const std::string&, bool& tryAgain) {
      WhenModal("TauAutoUpgraderPasswordForm", [&](QWidget& w) {
        text = Child<QLabel>(w, "Label1")->text();
        Child<QLineEdit>(w, "PasswordEdit")->setText(QStringLiteral("s3cret"));
        Child<QPushButton>(w, ok ? "OKBtn" : "CancelBtn")->click();
      });
      tryAgain = windows.ShowPasswordDialog(host);
    };
    download.http.OnHTTPError = [&](upgrader::TauCustomHTTP&, long code, const std::string&) { status = code; };
    QVERIFY(download.http.StartRequest());
    // Waits for either outcome, done or an error code.
    QTRY_VERIFY(download.done || status != 0);
    QVERIFY(text.contains(QStringLiteral("\"kestrum-2.0.bin\"")));
    QCOMPARE(download.done, ok);
    QCOMPARE(status, ok ? 0L : 401L);
    QCOMPARE(download.http.HTTPPassword, std::string(ok ? "s3cret" : ""));
  }

  // The next file before its first data: what is not known yet keeps what it
  // showed, the time left reads message 22, and the bars do not fall back.
  void LinesBeforeTheFirstData_data() {
    using Stage = upgrader::UpgradeProgress::Stage;
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("allFiles");
    // The first file's values below: 3276800 bytes are 3200.0 Kb, at 512.0 Kb/s.
    const QString size1 = QStringLiteral("File size: 3200.0 Kb"), rate1 = QStringLiteral("Transfer rate: 512.0 Kb/s");
    QTest::newRow("started") << int(Stage::FileStarted) << size1 << rate1 << Msg(22) << 50;
    QTest::newRow("size known") << int(Stage::SizeKnown) << QStringLiteral("File size: 1.0 Kb") << rate1 << Msg(22)
                                << 50;
    QTest::newRow("data arriving") << int(Stage::Receiving) << QStringLiteral("File size: 1.0 Kb")
                                   << QStringLiteral("Transfer rate: 2.0 Kb/s")
                                   << QStringLiteral("Estimated time left: 0:00:03") << 75;
  }
  void LinesBeforeTheFirstData() {
    QFETCH(int, stage);
    QFETCH(QString, size);
    QFETCH(QString, rate);
    QFETCH(QString, time);
    QFETCH(int, allFiles);
    Host host;
    app::QtUpgradeWindows windows;
    windows.ShowProgressWindow(host);
    QWidget* w = ProgressWindow();
    // Fields in order: address, file number, file count, bytes, rate, seconds left, current-file
    // percent, all-files percent.
    windows.UpdateProgress({"http://h/one", 1, 2, 3276800, 512.0, 0, 100, 50});
    // The second file: 1024 bytes show as 1.0 Kb, 2.0 rate, 3 seconds left (0:00:03), all files
    // 75.
    upgrader::UpgradeProgress next{"http://h/two", 2, 2, 1024, 2.0, 3, 50, 75};
    // The stage says how much of `next` is real. At FileStarted the size and rate lines keep the
    // first file's text, the time shows message 22, and the all-files bar stays at 50.
    next.Known = static_cast<upgrader::UpgradeProgress::Stage>(stage);
    windows.UpdateProgress(next);
    QCOMPARE(Child<QLineEdit>(*w, "FileURL")->text(), QStringLiteral("http://h/two"));
    QCOMPARE(Child<QLabel>(*w, "AllDownloading")->text(), QStringLiteral("Downloading 2 of 2"));
    QCOMPARE(Child<QLabel>(*w, "LFileSize")->text(), size);
    QCOMPARE(Child<QLabel>(*w, "LTransferRate")->text(), rate);
    QCOMPARE(Child<QLabel>(*w, "LEstimatedTime")->text(), time);
    QCOMPARE(Child<QProgressBar>(*w, "ProgressAllFiles")->value(), allFiles);
    windows.CloseProgressWindow();
  }

  // The counts read Chinese; an address too long for its line is cut in the
  // middle, whole in the tooltip and whole again when taken to be copied.
  void AddressAndCountsAsShown() {
    upgrader::SelectLanguage(TauAutoUpgraderLanguage::wlChineseSimplified);
    Host host;
    app::QtUpgradeWindows windows;
    windows.ShowProgressWindow(host);
    QWidget* w = ProgressWindow();
    // 200 x's make the address far too long for its line.
    const std::string url = "http://updates.example.invalid/" + std::string(200, 'x') + "/kestrum-mover.tar.gz";
    windows.UpdateProgress({url, 1, 2, 3276800, 512.0, 4, 62, 31});
    QCOMPARE(Child<QLabel>(*w, "AllDownloading")->text(), QStringLiteral("当前正在下载:第 1 个，共 2 个"));
    auto* address = Child<QLineEdit>(*w, "FileURL");
    QVERIFY2(address->text().startsWith(QStringLiteral("http://updates.")), qPrintable(address->text()));
    QVERIFY2(address->text().endsWith(QStringLiteral("kestrum-mover.tar.gz")), qPrintable(address->text()));
    // The horizontal ellipsis marks where the middle was cut.
    QVERIFY(address->text().contains(QChar(0x2026)));
    QVERIFY(address->fontMetrics().horizontalAdvance(address->text()) <= address->width());
    QCOMPARE(address->toolTip(), Utf8(url));
    // Focusing the field brings back the whole address, and select-all copies it whole.
    address->setFocus();
    QTRY_COMPARE(address->text(), Utf8(url));
    address->selectAll();
    QCOMPARE(address->selectedText(), Utf8(url));
    windows.CloseProgressWindow();
  }

  // Every language fits, at the standard font size and at 125% and 150%.
  void NoClipping_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("scale");
    // One row per language and scale, named like "3 at 125%", numbering languages from 1 to
    // kLanguageCount.
    for (const int scale : {100, 125, 150})
      for (int v = 1; v <= upgrader::kLanguageCount; ++v)
        QTest::newRow(QByteArray::number(v).append(" at ").append(QByteArray::number(scale)).append('%').constData())
            << v << scale;
  }
  void NoClipping() {
    QFETCH(int, language);
    QFETCH(int, scale);
    const QFont standard = QApplication::font();
    QFont scaled = standard;
    // Scales the application font by the row's percent; 125 makes a 10-point font 12.5 points.
    scaled.setPointSizeF(standard.pointSizeF() * scale / 100);
    QApplication::setFont(scaled);
    // Restores the standard font when the test returns, even when a QCOMPARE returns early.
    const auto restore = qScopeGuard([&] { QApplication::setFont(standard); });
    Host host;
    // Sets the language on the host's wizard rather than through SelectLanguage.
    host.wizard.SetLanguage(static_cast<TauAutoUpgraderLanguage>(language));
    host.login.HTTPUsername = "maker";
    app::QtUpgradeWindows windows;
    QStringList question, password;
    WhenModal("TauAutoUpgraderUpgradeMessageForm", [&](QWidget& w) {
      question = Clipped(w);
      Child<QPushButton>(w, "LaterBtn")->click();
    });
    windows.ShowUpgradeQuestion("Version 2.0 moves albums twice as fast and repairs broken pictures by itself.");
    QCOMPARE(question.join(QStringLiteral("; ")), QString());
    WhenModal("TauAutoUpgraderPasswordForm", [&](QWidget& w) {
      password = Clipped(w);
      Child<QPushButton>(w, "CancelBtn")->click();
    });
    windows.ShowPasswordDialog(host);
    QCOMPARE(password.join(QStringLiteral("; ")), QString());

    windows.ShowProgressWindow(host);
    // Long values for the widest texts: 12 of 14 files, 123456789 bytes and 100*3600 + 59*60 + 59
    // = 363599 seconds, shown as 100:59:59.
    windows.UpdateProgress({"http://updates.example.invalid/kestrum/2.0/kestrum-mover", 12, 14, 123456789, 8765.4,
                            100 * 3600 + 59 * 60 + 59, 47, 92});
    QWidget* w = ProgressWindow();
    QCOMPARE(Clipped(*w).join(QStringLiteral("; ")), QString());
    windows.ShowFinishedState();
    QCOMPARE(Clipped(*w).join(QStringLiteral("; ")), QString());
    windows.CloseProgressWindow();
  }

  // With KESTRUM_SCREENSHOT_DIR set, saves the three windows for the user
  // guide.
  void Screenshots() {
    const QString dir = qEnvironmentVariable("KESTRUM_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("KESTRUM_SCREENSHOT_DIR not set");
    upgrader::SelectLanguage(TauAutoUpgraderLanguage::wlChineseSimplified);
    app::PreferSimplifiedChineseFonts(*qApp);  // as the program does
    // Pending events are processed first, so the grab shows the laid-out window.
    auto save = [&](QWidget& widget, const char* name) {
      QCoreApplication::processEvents();
      QVERIFY(widget.grab().save(QDir(dir).filePath(QLatin1String(name))));
    };
    Host host;
    host.login.HTTPUsername = "maker";
    app::QtUpgradeWindows windows;
    WhenModal("TauAutoUpgraderUpgradeMessageForm", [&](QWidget& w) {
      save(w, "8-update-question.png");
      Child<QPushButton>(w, "LaterBtn")->click();
    });
    windows.ShowUpgradeQuestion("2.0 版：搬家速度提高一倍，坏图自动修复。");
    windows.ShowProgressWindow(host);
    windows.UpdateProgress({"http://127.0.0.1:8080/updates/kestrum-mover", 1, 2, 3276800, 512.0, 4, 62, 31});
    save(*ProgressWindow(), "9-update-progress.png");
    windows.ShowFinishedState();
    save(*ProgressWindow(), "10-update-finished.png");
    windows.CloseProgressWindow();
    WhenModal("TauAutoUpgraderPasswordForm", [&](QWidget& w) {
      save(w, "11-update-password.png");
      Child<QPushButton>(w, "OKBtn")->click();
    });
    windows.ShowPasswordDialog(host);
    WhenModal("TauAutoUpgraderPasswordForm", [&](QWidget& w) {  // the server has refused it
      QTest::keyClicks(Child<QLineEdit>(w, "PasswordEdit"), QStringLiteral("s3cret"));
      save(w, "20-password-refused.png");
      Child<QPushButton>(w, "CancelBtn")->click();
    });
    windows.ShowPasswordDialog(host);

    // On a desktop (best with a window manager running): the main window's
    // question and the password dialog in front of the progress window.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    app::WizardSetup setup;
    setup.config.serviceUrl = "http://127.0.0.1:1";  // no status pictures: a scripted error box
    RunTables tables;
    app::TfrmMain main(tables, setup);
    main.show();
    QTest::qWait(300);
    // Built with the main window, so it is placed the way the wizard places it.
    app::QtUpgradeWindows beside(&main);  // as the wizard opens it
    beside.ShowProgressWindow(host);
    beside.UpdateProgress({"http://127.0.0.1:8080/updates/kestrum-mover", 1, 1, 3276800, 512.0, 4, 62, 62});
    // Grabs the screen area covering the main window, the progress window and the front window,
    // with a 10-pixel margin all round.
    auto saveScreen = [&](QWidget& front, const char* name) {
      QTest::qWait(300);
      const QRect area = main.frameGeometry().united(ProgressWindow()->frameGeometry()).united(front.frameGeometry());
      const QPixmap screen =
          front.screen()->grabWindow(0, area.x() - 10, area.y() - 10, area.width() + 20, area.height() + 20);
      QVERIFY(screen.save(QDir(dir).filePath(QLatin1String(name))));
    };
    const auto question =
        Dialogs::MakeMessageBox(&main, QStringLiteral("您确定要退出数据包工具吗?"), QStringLiteral("提示信息"),
                                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    question->setObjectName(QStringLiteral("question"));
    WhenModal("question", [&](QWidget& w) {
      saveScreen(w, "18-question-in-front.png");
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_N);
    });
    question->exec();
    WhenModal("TauAutoUpgraderPasswordForm", [&](QWidget& w) {
      saveScreen(w, "19-password-in-front.png");
      Child<QPushButton>(w, "CancelBtn")->click();
    });
    beside.ShowPasswordDialog(host);
    beside.CloseProgressWindow();
  }
};

// Widgets need a QApplication. qExec runs every private slot of the test object and returns the
// number of failures.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  UpgradeWindowsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "UpgradeWindowsTest.moc"
