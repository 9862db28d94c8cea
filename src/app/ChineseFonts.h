#pragma once
// The program speaks Simplified Chinese whatever the system's language. Left
// to itself, the font fallback picks a Han face by the system's language and
// under English takes a Japanese one, whose glyphs have other shapes; the
// Simplified Chinese faces are named first instead.

#include <QFont>
#include <QStringList>

class QApplication;

namespace kestrum::app {

// The Simplified Chinese faces in the order they are tried. On Windows its
// own UI face comes first (every Windows has it, whatever its language);
// elsewhere, and behind it, the faces a Linux desktop has.
enum class FaceSystem { Windows, Other };
QStringList SimplifiedChineseFaces(FaceSystem system);

// `font` with the Simplified Chinese faces behind its own family, so Latin
// text keeps its face and Chinese text takes theirs.
QFont WithSimplifiedChinese(QFont font);

// For the whole application; before any window is made.
void PreferSimplifiedChineseFonts(QApplication& app);

}  // namespace kestrum::app
