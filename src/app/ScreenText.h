#pragma once
// Texts cross from the core's GBK to the screen's Unicode here only.

#include <QString>

#include "platform/GbkText.h"

namespace kestrum::app {

QString ToScreen(const text::GbkText& gbk);
text::GbkText FromScreen(const QString& text);

}  // namespace kestrum::app
