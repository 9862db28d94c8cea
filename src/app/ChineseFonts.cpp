/*
 * Lists the Simplified Chinese faces for one kind of system and adds them behind a font's own
 * families, so Latin text keeps its first face and Han text falls to those faces in order.
 */
#include "app/ChineseFonts.h"

#include <QApplication>
#include <QStringList>

namespace kestrum::app {

QStringList SimplifiedChineseFaces(FaceSystem system) {
  QStringList faces;
  if (system == FaceSystem::Windows) faces << QStringLiteral("Microsoft YaHei UI") << QStringLiteral("Microsoft YaHei");
  // fonts-noto-cjk, which the set-up installs; the others where it is missing.
  faces << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Source Han Sans SC")
        << QStringLiteral("WenQuanYi Micro Hei");
  return faces;
}

QFont WithSimplifiedChinese(QFont font) {
#ifdef Q_OS_WIN
  constexpr FaceSystem kSystem = FaceSystem::Windows;
#else
  constexpr FaceSystem kSystem = FaceSystem::Other;
#endif
  // families() can be empty when only a single family was set, so family() stands in; the contains
  // check keeps a face the font already lists from appearing twice.
  QStringList families = font.families();
  if (families.isEmpty()) families << font.family();
  for (const QString& face : SimplifiedChineseFaces(kSystem))
    if (!families.contains(face)) families << face;
  font.setFamilies(families);
  return font;
}

void PreferSimplifiedChineseFonts(QApplication& app) {
  app.setFont(WithSimplifiedChinese(QApplication::font()));
}

}  // namespace kestrum::app
