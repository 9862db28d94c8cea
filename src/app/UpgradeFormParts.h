#pragma once
// What the three upgrade windows share: their texts, their pictures (drawn
// here, so nothing ships as a file) and the way their buttons make room for
// a long translation.

#include <QPixmap>
#include <QString>
#include <string>

class QPushButton;

namespace kestrum::app {

// Message k of the upgrader's current language.
QString UpgradeMessage(int k);
QString FromUtf8(const std::string& text);
// The title the messages name the program by.
QString ApplicationTitle();

enum class UpgradeIcon { Question, Password };
QPixmap UpgradeIconPixmap(UpgradeIcon kind);  // 32 x 32
QPixmap UpgradePicture();                     // 118 x 218

// The width a button needs for its text, mnemonic marks left out; the style's
// own size hint asks for more than the text does.
int ButtonTextWidth(const QPushButton* button);
// At least `width` wide, wider when the text needs it.
int FitButtonWidth(QPushButton* button, int width);

}  // namespace kestrum::app
