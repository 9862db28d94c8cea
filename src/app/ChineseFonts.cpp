#include "app/ChineseFonts.h"

#include <QApplication>
#include <QStringList>

namespace kestrum::app {

QFont WithSimplifiedChinese(QFont font) {
  // fonts-noto-cjk, which the set-up installs; the others where it is missing.
  QStringList families = font.families();
  if (families.isEmpty()) families << font.family();
  for (const char* face : {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei"})
    if (!families.contains(QLatin1String(face))) families << QLatin1String(face);
  font.setFamilies(families);
  return font;
}

void PreferSimplifiedChineseFonts(QApplication& app) {
  app.setFont(WithSimplifiedChinese(QApplication::font()));
}

}  // namespace kestrum::app
