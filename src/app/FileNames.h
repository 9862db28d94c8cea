#pragma once
// File names between Qt and the core. The core holds a file name as bytes
// that platform::PathFromUtf8 makes a path of: UTF-8 on Windows, where
// QFile::encodeName gives the ANSI code page instead (which the core would
// misread, and which drops what code page 936 cannot hold), and the file
// system's own bytes elsewhere. One file per system.

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrum::app {

std::string CoreFileName(const QString& name);
QString ScreenFileName(std::string_view coreName);

std::filesystem::path CorePath(const QString& name);
QString ScreenFileName(const std::filesystem::path& path);

}  // namespace kestrum::app
