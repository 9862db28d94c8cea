#include "package/PackageLoader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FailureText.h"

namespace kestrum {

bool LoadPackage(RunTables& tables, const PercentFn& report) {
  // A file that is no package shows it in its first lines: a large one is
  // refused from them, before all of it is read and converted.
  std::error_code ec;
  const auto fileSize = std::filesystem::file_size(tables.csvFileName, ec);
  if (!ec && fileSize > kHeaderSearchBytes) {
    const std::string head = ReadPackageText(tables.csvFileName, kHeaderSearchBytes);
    std::string_view view(head);
    if (!ParseHeader(view, tables)) return false;
  }
  std::string text = StripPictureReferences(ReadPackageText(tables.csvFileName));
  const size_t total = text.size();
  std::string_view rest(text);
  if (!ParseHeader(rest, tables)) return false;
  if (report) report(RoundedPercent(total - rest.size(), total));
  QuoteFault fault;
  ParseRecords(rest, total, tables, report, &fault);
  if (fault.kind != QuoteFault::Kind::None) {
    // Read on, the package would lose bytes, and the move would save that loss.
    const auto [line, column] = LineAndColumn(text, static_cast<size_t>(rest.data() - text.data()) + fault.at);
    // Nothing of it may be saved: without columns SavePackage writes nothing.
    tables.baobeiList.clear();
    tables.baobeiCount = 0;
    tables.csvColumns.reset();
    throw PackageFormatError(fault.kind, line, column);
  }
  for (auto& item : tables.baobeiList) item.repairCount = 0;
  return true;
}

std::filesystem::path BackupFolder(const std::filesystem::path& programFolder) {
  // A program under /usr is a system-wide install even when root could write there.
  const bool systemWide = programFolder.lexically_normal().string().starts_with("/usr/");
  if (!systemWide && ::access(programFolder.c_str(), W_OK) == 0) return programFolder / "csvbak";
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    return std::filesystem::path(data) / "kestrum" / "csvbak";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/tmp") / ".local" / "share" / "kestrum" / "csvbak";
}

namespace {

constexpr std::string_view kSourceSuffix = ".source";

std::string SourceOf(const std::filesystem::path& copy) {
  std::ifstream in(copy.string() + std::string(kSourceSuffix), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Removes the oldest copies of the package beyond the limit; names sort by time.
void PruneBackups(const std::filesystem::path& backupDir, const std::string& source) {
  std::vector<std::filesystem::path> copies;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(backupDir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("bakcsv_") && name.ends_with(".csv") && SourceOf(entry.path()) == source)
      copies.push_back(entry.path());
  }
  if (copies.size() <= kBackupsPerPackage) return;
  std::sort(copies.begin(), copies.end());
  for (size_t i = 0; i + kBackupsPerPackage < copies.size(); ++i) {
    std::filesystem::remove(copies[i], ec);
    std::filesystem::remove(copies[i].string() + std::string(kSourceSuffix), ec);
    std::filesystem::remove(copies[i].string() + std::string(kReportSuffix), ec);
  }
}

}  // namespace

BackupResult BackupPackage(const std::filesystem::path& csv, const std::filesystem::path& backupDir,
                           std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  BackupResult result;
  result.copy = backupDir / ("bakcsv_" + std::string(stamp) + ".csv");

  std::error_code ec;
  std::filesystem::create_directories(backupDir, ec);
  if (ec) {
    result.error = platform::FailureError(platform::FileFailureKind(ec.value()),
                                          "cannot create " + backupDir.string() + ": " + ec.message())
                       .what();
    return result;
  }
  if (std::filesystem::exists(result.copy, ec)) {
    result.ok = true;  // made earlier this second
    return result;
  }
  const std::string source = std::filesystem::absolute(csv, ec).lexically_normal().string();
  try {
    const int fd = ::open(csv.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + csv.string() + ": " + std::strerror(errno));
    std::unique_ptr<int, void (*)(int*)> guard(new int(fd), [](int* f) {
      ::close(*f);
      delete f;
    });
    platform::AtomicFileWriter writer(result.copy);
    std::vector<char> buffer(size_t{1} << 20);
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0) throw std::runtime_error("cannot read " + csv.string() + ": " + std::strerror(errno));
      if (n == 0) break;
      writer.Write({buffer.data(), static_cast<size_t>(n)});
    }
    writer.Commit();
    platform::WriteFileAtomically(result.copy.string() + std::string(kSourceSuffix), {source});
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  result.ok = true;
  PruneBackups(backupDir, source);
  return result;
}

}  // namespace kestrum
