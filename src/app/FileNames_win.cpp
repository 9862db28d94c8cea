#include "app/FileNames.h"

namespace kestrum::app {

std::string CoreFileName(const QString& name) {
  return name.toStdString();
}

QString ScreenFileName(std::string_view coreName) {
  return QString::fromUtf8(coreName.data(), static_cast<qsizetype>(coreName.size()));
}

// Straight to UTF-16, the system's own form of a name.
std::filesystem::path CorePath(const QString& name) {
  return name.toStdWString();
}

QString ScreenFileName(const std::filesystem::path& path) {
  return QString::fromStdWString(path.native());
}

}  // namespace kestrum::app
