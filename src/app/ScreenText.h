#pragma once
// Texts cross from the core's GBK to the screen's Unicode here only.

#include <QString>
#include <string>
#include <string_view>

namespace kestrum::app {

QString ToScreen(std::string_view gbk);
std::string FromScreen(const QString& text);

}  // namespace kestrum::app
