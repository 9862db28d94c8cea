#pragma once
// Finding and driving the upgrader's windows in the GUI tests.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>

#include "WindowFinding.h"
#include "upgrader/UpgraderMessages.h"

namespace kestrum::test {

inline QString Utf8(const std::string& text) {
  return QString::fromStdString(text);
}
inline QString Msg(int k) {
  return Utf8(upgrader::Message(k));
}

// Answers a window the way a test row says: "Enter" (pressed on `enterOn`,
// the window itself when none), "Esc", "close" (the close box), "key X" (the
// plain letter X, on the focused control), or the object name of the button
// to click.
inline void AnswerBy(QWidget& window, const QString& how, QWidget* enterOn = nullptr) {
  if (how.startsWith(QLatin1String("key "))) {
    // The window takes the keyboard when the window system activates it, which may come a little after the show.
    const bool focused = QTest::qWaitFor([&window] {
      QWidget* focus = QApplication::focusWidget();
      return focus != nullptr && (focus == &window || window.isAncestorOf(focus));
    });
    QVERIFY2(focused, "the window never took the keyboard");
    QTest::keyClick(QApplication::focusWidget(), how.back().toLatin1());
  } else if (how == QLatin1String("Enter"))
    QTest::keyClick(enterOn != nullptr ? enterOn : &window, Qt::Key_Return);
  else if (how == QLatin1String("Esc"))
    QTest::keyClick(&window, Qt::Key_Escape);
  else if (how == QLatin1String("close"))
    window.close();
  else
    Child<QPushButton>(window, how.toLatin1().constData())->click();
}

// The ways to answer the upgrade question, and whether each means Yes.
inline void AddQuestionAnswerRows() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("yes");
  QTest::newRow("YesBtn") << "YesBtn" << true;
  QTest::newRow("Enter") << "Enter" << true;
  QTest::newRow("plain Y") << "key Y" << true;
  QTest::newRow("LaterBtn") << "LaterBtn" << false;
  QTest::newRow("plain L") << "key L" << false;
  QTest::newRow("Esc") << "Esc" << false;
  QTest::newRow("close box") << "close" << false;
}

}  // namespace kestrum::test
