#include "package/PackageLoader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FailureText.h"
#include "platform/SystemFile.h"

namespace kestrum {

bool LoadPackage(RunTables& tables, const PercentFn& report) {
  // A file that is no package shows it in its first lines: a large one is
  // refused from them, before all of it is read and converted.
  std::error_code ec;
  const std::filesystem::path csv = platform::PathFromUtf8(tables.csvFileName);
  const auto fileSize = std::filesystem::file_size(csv, ec);
  if (!ec && fileSize > kHeaderSearchBytes) {
    const std::string head = ReadPackageText(csv, kHeaderSearchBytes);
    std::string_view view(head);
    if (!ParseHeader(view, tables)) return false;
  }
  std::string text = StripPictureReferences(ReadPackageText(csv));
  const size_t total = text.size();
  std::string_view rest(text);
  if (!ParseHeader(rest, tables)) return false;
  if (report) report(RoundedPercent(total - rest.size(), total));
  FormatFault fault;
  ParseRecords(rest, total, tables, report, &fault);
  if (fault.kind != FormatFault::Kind::None) {
    // Read on, the package would lose or shift bytes, and the move would save that.
    const size_t base = static_cast<size_t>(rest.data() - text.data());
    auto place = [&](size_t offset) {
      const auto [line, column] = LineAndColumn(text, base + offset);
      return FormatPlace{line, column};
    };
    const FormatPlace opened = place(fault.opened), at = place(fault.at);
    // Nothing of it may be saved: without columns SavePackage writes nothing.
    tables.baobeiList.clear();
    tables.baobeiCount = 0;
    tables.csvColumns.reset();
    switch (fault.kind) {
      case FormatFault::Kind::CharacterAfterQuote:
        // The seller looks for the quote they opened; on its own line the
        // stray character behind the closing one says more.
        if (at.line == opened.line) throw PackageFormatError(fault.kind, at);
        throw PackageFormatError(fault.kind, opened, at.line);
      case FormatFault::Kind::FieldCount: {
        const bool quoteCause = fault.spanningQuote != static_cast<size_t>(-1);
        throw PackageFormatError(fault.kind, opened, at.line, quoteCause ? place(fault.spanningQuote) : FormatPlace{});
      }
      default:
        throw PackageFormatError(fault.kind, opened);
    }
  }
  for (auto& item : tables.baobeiList) item.repairCount = 0;
  return true;
}

std::filesystem::path BackupFolder(const std::filesystem::path& programFolder) {
  // A program under /usr is a system-wide install even when root could write there.
  const bool systemWide = programFolder.lexically_normal().string().starts_with("/usr/");
  if (!systemWide && platform::CanChange(programFolder)) return programFolder / "csvbak";
  return platform::UserDataFolder() / "kestrum" / "csvbak";
}

namespace {

constexpr std::string_view kSourceSuffix = ".source";
constexpr std::string_view kCopyPrefix = "bakcsv_";
constexpr std::string_view kCopyExtension = ".csv";
constexpr size_t kStampDigits = 14;

std::string SourceOf(const std::filesystem::path& copy) {
  std::ifstream in(std::filesystem::path(copy) += kSourceSuffix, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "bakcsv_<stamp>.csv" is copy 1 of that second, "bakcsv_<stamp>_<n>.csv"
// copy n; anything else (a report, a temporary) is no copy.
std::optional<std::pair<std::string, unsigned long>> CopyOrder(const std::string& name) {
  if (!name.starts_with(kCopyPrefix) || !name.ends_with(kCopyExtension)) return std::nullopt;
  const std::string_view middle =
      std::string_view(name).substr(kCopyPrefix.size(), name.size() - kCopyPrefix.size() - kCopyExtension.size());
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (middle.size() < kStampDigits || !digits(middle.substr(0, kStampDigits))) return std::nullopt;
  const std::string_view rest = middle.substr(kStampDigits);
  if (rest.empty()) return std::pair{std::string(middle), 1UL};
  if (rest[0] != '_' || !digits(rest.substr(1)) || rest.size() > 10) return std::nullopt;
  return std::pair{std::string(middle.substr(0, kStampDigits)), std::stoul(std::string(rest.substr(1)))};
}

// Removes the oldest copies of the package beyond the limit, with their
// reports; copies sort by their second, then by their number within it.
void PruneBackups(const std::filesystem::path& backupDir, const std::string& source) {
  std::vector<std::pair<std::pair<std::string, unsigned long>, std::filesystem::path>> copies;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(backupDir, ec)) {
    const auto order = CopyOrder(entry.path().filename().string());
    if (order && SourceOf(entry.path()) == source) copies.emplace_back(*order, entry.path());
  }
  if (copies.size() <= kBackupsPerPackage) return;
  std::sort(copies.begin(), copies.end());
  for (size_t i = 0; i + kBackupsPerPackage < copies.size(); ++i) {
    const std::filesystem::path& copy = copies[i].second;
    std::filesystem::remove(copy, ec);
    std::filesystem::remove(std::filesystem::path(copy) += kSourceSuffix, ec);
    std::filesystem::remove(std::filesystem::path(copy) += kReportSuffix, ec);
  }
}

[[noreturn]] void CannotRead(const std::filesystem::path& file, int err) {
  throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(err));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) platform::CloseFile(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads as much as there is, up to buffer's size; 0 at the end.
size_t ReadSome(int fd, std::vector<char>& buffer, const std::filesystem::path& file) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) CannotRead(file, errno);
  }
}

bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  const auto sizeA = std::filesystem::file_size(a, ec);
  if (ec) return false;
  const auto sizeB = std::filesystem::file_size(b, ec);
  if (ec || sizeA != sizeB) return false;
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  std::vector<char> bufA(size_t{1} << 16), bufB(size_t{1} << 16);
  while (inA && inB) {
    inA.read(bufA.data(), static_cast<std::streamsize>(bufA.size()));
    inB.read(bufB.data(), static_cast<std::streamsize>(bufB.size()));
    if (inA.gcount() != inB.gcount() || !std::equal(bufA.begin(), bufA.begin() + inA.gcount(), bufB.begin()))
      return false;
  }
  return !inA.bad() && !inB.bad();
}

}  // namespace

BackupResult BackupPackage(const std::filesystem::path& csv, const std::filesystem::path& backupDir,
                           std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  const std::tm local = platform::LocalTime(t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  const std::string base = std::string(kCopyPrefix) + stamp;
  auto nameOf = [&](unsigned long n) {
    return backupDir /
           (n == 1 ? base + std::string(kCopyExtension) : base + "_" + std::to_string(n) + std::string(kCopyExtension));
  };
  BackupResult result;
  result.copy = nameOf(1);

  std::error_code ec;
  std::filesystem::create_directories(backupDir, ec);
  if (ec) {
    result.error = platform::FailureError(platform::FileFailureKind(ec.value()),
                                          "cannot create " + backupDir.string() + ": " + ec.message())
                       .what();
    return result;
  }
  // A backup killed part way left its temporary file under a name no later
  // copy has: it goes here, once its writer is gone.
  platform::RemoveStaleTemporariesIn(backupDir);
  const std::string source = std::filesystem::absolute(csv, ec).lexically_normal().string();
  std::optional<platform::AtomicFileWriter> writer;
  try {
    const Descriptor in(platform::OpenFile(csv, platform::kOpenRead));
    if (in.get() < 0) CannotRead(csv, errno);
    // Each package and each content gets a copy of its own, also within one
    // second: another package's copy is never taken for this one's, and
    // never replaced by it. A name is claimed by a rename that refuses to
    // replace, so two programs backing up at once cannot share one either.
    writer.emplace(result.copy);
    std::vector<char> buffer(size_t{1} << 20);
    for (size_t n; (n = ReadSome(in.get(), buffer, csv)) > 0;) writer->Write(std::string_view(buffer.data(), n));
    const std::filesystem::path written = writer->TemporaryPath();
    auto sameAs = [&](const std::filesystem::path& copy) {
      return SourceOf(copy) == source && SameContent(copy, written);
    };
    // New copies go behind the highest number of the second, never into the
    // gap a pruned one left: numbers keep the order the copies were made in.
    unsigned long next = 1;
    std::vector<unsigned long> taken;
    for (const auto& entry : std::filesystem::directory_iterator(backupDir, ec))
      if (const auto order = CopyOrder(entry.path().filename().string()); order && order->first == stamp)
        taken.push_back(order->second);
    std::sort(taken.begin(), taken.end());
    for (const unsigned long n : taken) {
      if (sameAs(nameOf(n))) {
        result.copy = nameOf(n);  // made earlier this second
        result.ok = true;
        return result;
      }
      next = n + 1;
    }
    for (;; ++next) {
      result.copy = nameOf(next);
      if (writer->CommitNoReplace(result.copy)) break;
      if (sameAs(result.copy)) {  // made just now by another program
        result.ok = true;
        return result;
      }
    }
    writer.reset();
    platform::WriteFileAtomically(std::filesystem::path(result.copy) += kSourceSuffix, {source});
  } catch (const std::exception& e) {
    writer.reset();  // its temporary file goes with it
    result.error = e.what();
    return result;
  }
  result.ok = true;
  PruneBackups(backupDir, source);
  return result;
}

}  // namespace kestrum
