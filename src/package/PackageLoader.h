#pragma once
// Loading a package into the run tables, as the wizard's loader thread and
// the command-line tool both do it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "package/PackageFormat.h"
#include "package/RunTables.h"

namespace kestrum {

// Reads tables.csvFileName, cuts the picture references, parses the header
// and the records. False when the column-name line is missing (the tables
// then keep what the last good load left, except csvHeadLines). Throws
// std::runtime_error when the file exists but cannot be read, and
// PackageFormatError when a quote or a record's field count means the
// package could not be read without losing or shifting bytes; the file is
// left as it is. Reports the percentage after the header and before each
// field.
bool LoadPackage(RunTables& tables, const PercentFn& report = {});

// The column-name line must lie within this many bytes from the start of the
// file; a larger file without it is refused from that much alone.
inline constexpr size_t kHeaderSearchBytes = size_t{8} << 20;

// Where backups go: "csvbak" beside the program, or, when the program's
// folder cannot be written or lies under /usr (a system-wide install),
// "kestrum/csvbak" in the user's data folder ($XDG_DATA_HOME or ~/.local/share).
std::filesystem::path BackupFolder(const std::filesystem::path& programFolder);

// At most this many backup copies of one package are kept; the oldest go first.
inline constexpr size_t kBackupsPerPackage = 5;

// A copy's move report is "<copy>" followed by this; it goes with its copy.
inline constexpr std::string_view kReportSuffix = ".report.csv";

struct BackupResult {
  bool ok = false;             // a copy of the package as it is now exists (made now, or earlier this second)
  std::filesystem::path copy;  // its path
  std::string error;           // why there is none, UTF-8
};

// Copies the package into backupDir as "bakcsv_yyyymmddhhmmss.csv" (local
// time of `when`), never over an existing copy: when that name holds another
// package's copy, or this package with other content, the copy is
// "bakcsv_yyyymmddhhmmss_2.csv" (then _3, ...), so every package loaded in one
// second has a copy and a report of its own. A copy of this package with the
// same content made earlier that second is used as it is. The copy is written
// like the package itself (a temporary file, then a rename), so a kill or a
// full disk never leaves half a copy; beside it "<copy>.source" names the
// package, so that only the newest kBackupsPerPackage copies of each package
// are kept (with their reports).
BackupResult BackupPackage(const std::filesystem::path& csv, const std::filesystem::path& backupDir,
                           std::chrono::system_clock::time_point when);

}  // namespace kestrum
