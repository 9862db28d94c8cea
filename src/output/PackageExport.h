#pragma once
// Exporting the data package (the CSV file and the folder of the same name
// beside it) as one zip archive for another shop to import. The wizard asks
// for the archive path and whether to replace an existing file; this does the
// rest. Messages are GBK texts, ready for the screen.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "output/ExportProgress.h"
#include "output/ZipArchiveWriter.h"

namespace kestrum {

extern const std::string kIncompletePackageMessage;  // "数据包不完整，完整数据包包括一个csv文件和一个同名文件夹"
extern const std::string kExportFailedPrefix;     // "程序出现异常，内容："
extern const std::string kExportDoneMessage;      // "制作数据包成功完成。"
extern const std::string kArchiveExistsQuestion;  // "数据包已经存在是否覆盖"

// "正在生成数据包..." followed by the percent and "%".
std::string ExportProgressCaption(int percent);

// The names around a package path P.
struct PackagePaths {
  std::string csv;        // P itself
  std::string dir;        // D: the directory part, with its trailing "/" ("" for a bare name)
  std::string extension;  // X: the file name from its last "." on ("" when it has none)
  std::string stem;       // S: the file name with every occurrence of X removed
  std::string folder;     // F: D followed by S
};
PackagePaths DerivePackagePaths(std::string_view csvFileName);

// Both halves are there: the CSV file and its folder. A name that is nothing
// but its extension has no folder of its own.
bool IsCompletePackage(const PackagePaths& paths);

// The archive's entries: everything below the folder as "S/..." (a directory
// entry for each sub-folder, none for the folder itself), then the CSV under
// its bare name. Hidden names (leading ".") are left out with all they hold,
// as are sockets, pipes and devices, links to folders, and the archive
// itself. Throws std::runtime_error when a folder cannot be listed.
std::vector<ArchiveEntry> CollectPackageEntries(const PackagePaths& paths, const std::filesystem::path& archive);

enum class ExportStatus { Done, Incomplete, ArchiveExists, Failed };

struct ExportResult {
  ExportStatus status = ExportStatus::Failed;
  std::string message;  // GBK: what to show the seller
};

// Packs the package at csvFileName into the archive. An existing archive is
// replaced only when replaceExisting; otherwise it stays and the result is
// ArchiveExists. A failure leaves any earlier file at the archive path whole.
ExportResult ExportPackage(std::string_view csvFileName, const std::filesystem::path& archive, bool replaceExisting,
                           ExportProgress* progress = nullptr, ParallelDeflate::Options options = {});

}  // namespace kestrum
