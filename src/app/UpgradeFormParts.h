#pragma once
// What the three upgrade windows share: their texts, their pictures (drawn
// here, so nothing ships as a file) and the way their buttons make room for
// a long translation.

#include <QPixmap>
#include <QString>
#include <string>

class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

namespace kestrum::app {

// Message k of the upgrader's current language.
QString UpgradeMessage(int k);
QString FromUtf8(const std::string& text);
// A sentence of the wizard's own beside the numbered messages: Traditional
// Chinese when the windows speak it, else Simplified, as the program does.
QString WizardSentence(const char* simplified, const char* traditional);

enum class UpgradeIcon { Question, Password };
QPixmap UpgradeIconPixmap(UpgradeIcon kind);  // 32 x 32
QPixmap UpgradePicture();                     // 118 x 218

// The parts the question and the password dialog both start with: the icon
// at the top left, the wrapping message beside it and the panel below.
struct MessageFormParts {
  QLabel* icon;
  QLabel* message;
  QWidget* panel;
};
MessageFormParts MakeMessageFormParts(QWidget* form, UpgradeIcon kind, const char* iconName);

// The width a button needs for its text, mnemonic marks left out; the style's
// own size hint asks for more than the text does.
int ButtonTextWidth(const QPushButton* button);
// At least `width` wide, wider when the text needs it.
int FitButtonWidth(QPushButton* button, int width);

// A plain letter presses the button it is marked on ("[&Y]是" answers to Y),
// as in a Windows dialog, unless the keyboard is in a text field. True when a
// button took the key.
bool PressMarkedButton(QWidget& window, const QKeyEvent& event);

}  // namespace kestrum::app
