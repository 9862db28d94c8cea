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
extern const std::string kExportStoppedMessage;   // "数据包制作已中断，未写入任何文件。"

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

// A file of the folder that the archive does not carry, and why.
struct LeftOutFile {
  enum class Reason {
    LinkLeavesPackage,  // a link to something outside the package folder
    NameIsAPath,        // a name another system reads as a path (a backslash)
  };
  std::string name;  // as it would have been named in the archive
  Reason reason;
};

struct PackageEntries {
  std::vector<ArchiveEntry> entries;
  std::vector<LeftOutFile> leftOut;
};

// The archive's entries: everything below the folder as "S/..." (a directory
// entry for each sub-folder, none for the folder itself), then the CSV under
// its bare name. Hidden names (leading ".") are left out with all they hold,
// as are sockets, pipes and devices, links to folders, our own temporary
// files and the archive itself. A link to a file inside the folder is packed
// as that file; links that lead outside it (a package unpacked from someone
// else's archive may hold one to ~/.bashrc) and names that are not portable
// are left out and listed. Throws std::runtime_error when a folder cannot be
// listed, a file is missing, or the package's own name is not portable.
PackageEntries CollectPackageEntries(const PackagePaths& paths, const std::filesystem::path& archive);

enum class ExportStatus { Done, Incomplete, ArchiveExists, Failed, Stopped };

struct ExportResult {
  ExportStatus status = ExportStatus::Failed;
  std::string message;               // GBK: what to show the seller, with a line per file left out
  std::vector<LeftOutFile> leftOut;  // when Done
};

// Packs the package at csvFileName into the archive. An existing archive is
// replaced only when replaceExisting; otherwise it stays and the result is
// ArchiveExists. A failure or a stop (through the progress) leaves any
// earlier file at the archive path whole and no temporary file behind.
ExportResult ExportPackage(std::string_view csvFileName, const std::filesystem::path& archive, bool replaceExisting,
                           ExportProgress* progress = nullptr, ParallelDeflate::Options options = {});

}  // namespace kestrum
