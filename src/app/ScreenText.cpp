/*
 * Converts between the core's GBK text and Qt strings, going through UTF-8 each way with the
 * platform codec; explicit sizes keep any embedded null characters.
 */
#include "app/ScreenText.h"

#include "platform/TextCodec.h"

namespace kestrum::app {

QString ToScreen(const text::GbkText& gbk) {
  const std::string utf8 = text::Utf8FromGbk(gbk);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

text::GbkText FromScreen(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return text::GbkTextFromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace kestrum::app
