#pragma once
// Loading a package into the run tables, as the wizard's loader thread and
// the command-line tool both do it.

#include <chrono>
#include <filesystem>
#include <optional>

#include "package/PackageFormat.h"
#include "package/RunTables.h"

namespace kestrum {

// Reads tables.csvFileName, cuts the picture references, parses the header
// and the records. False when the column-name line is missing (the tables
// then keep what the last good load left, except csvHeadLines). Throws
// std::runtime_error when the file exists but cannot be read. Reports the
// percentage after the header and before each field.
bool LoadPackage(RunTables& tables, const PercentFn& report = {});

// Where backups go: "csvbak" beside the program, or, when the program's
// folder cannot be written (a system-wide install), "kestrum/csvbak" in the
// user's data folder ($XDG_DATA_HOME or ~/.local/share).
std::filesystem::path BackupFolder(const std::filesystem::path& programFolder);

// Copies the package into backupDir as "bakcsv_yyyymmddhhmmss.csv" (local
// time of `when`), never over an existing copy. The backup is a courtesy:
// every failure is swallowed and gives nullopt.
std::optional<std::filesystem::path> BackupPackage(const std::filesystem::path& csv,
                                                   const std::filesystem::path& backupDir,
                                                   std::chrono::system_clock::time_point when);

}  // namespace kestrum
