#include <QFile>

#include "app/FileNames.h"

namespace kestrum::app {

// Qt's own mapping keeps bytes that are not text in the locale.
std::string CoreFileName(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

QString ScreenFileName(std::string_view coreName) {
  return QFile::decodeName(QByteArray(coreName.data(), static_cast<qsizetype>(coreName.size())));
}

std::filesystem::path CorePath(const QString& name) {
  return CoreFileName(name);
}

QString ScreenFileName(const std::filesystem::path& path) {
  return ScreenFileName(std::string_view(path.native()));
}

}  // namespace kestrum::app
