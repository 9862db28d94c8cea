#include "package/PackageLoader.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace kestrum {

bool LoadPackage(RunTables& tables, const PercentFn& report) {
  std::string text = StripPictureReferences(ReadPackageText(tables.csvFileName));
  const size_t total = text.size();
  std::string_view rest(text);
  if (!ParseHeader(rest, tables)) return false;
  if (report) report(RoundedPercent(total - rest.size(), total));
  ParseRecords(rest, total, tables, report);
  for (auto& item : tables.baobeiList) item.repairCount = 0;
  return true;
}

std::filesystem::path BackupFolder(const std::filesystem::path& programFolder) {
  if (::access(programFolder.c_str(), W_OK) == 0) return programFolder / "csvbak";
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    return std::filesystem::path(data) / "kestrum" / "csvbak";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/tmp") / ".local" / "share" / "kestrum" / "csvbak";
}

std::optional<std::filesystem::path> BackupPackage(const std::filesystem::path& csv,
                                                   const std::filesystem::path& backupDir,
                                                   std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  const std::filesystem::path target = backupDir / ("bakcsv_" + std::string(stamp) + ".csv");

  std::error_code ec;
  std::filesystem::create_directories(backupDir, ec);
  if (ec) return std::nullopt;
  if (!std::filesystem::copy_file(csv, target, std::filesystem::copy_options::none, ec) || ec) return std::nullopt;
  return target;
}

}  // namespace kestrum
