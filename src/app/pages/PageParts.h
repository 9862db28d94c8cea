#pragma once
// The pieces every wizard page is made of, placed at fixed positions as the
// window's design has them.

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace kestrum::app {

// A label; named when `name` is given.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h, const char* name = nullptr);

// A label that reports a click through linkActivated.
QLabel* MakeLink(QWidget* parent, const QString& text, int x, int y, int w, int h, const char* name);

// A button that Enter does not press unless it is made the default.
QPushButton* MakeButton(QWidget* parent, const QString& text, int x, int y, int w, int h, const char* name);

// A page picture behind the page's controls.
QLabel* AddPicture(QWidget* page, const char* file, int x, int y);

}  // namespace kestrum::app
