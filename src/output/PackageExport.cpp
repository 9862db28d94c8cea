#include "output/PackageExport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/AtomicFile.h"
#include "platform/SystemFile.h"
#include "platform/TextCodec.h"

namespace kestrum {

// GBK bytes; the Chinese text stands beside each declaration in the header.
const std::string kIncompletePackageMessage =
    "\xCA\xFD\xBE\xDD\xB0\xFC\xB2\xBB\xCD\xEA\xD5\xFB\xA3\xAC\xCD\xEA\xD5\xFB\xCA\xFD\xBE\xDD\xB0\xFC\xB0\xFC\xC0\xA8"
    "\xD2\xBB\xB8\xF6"
    "csv"
    "\xCE\xC4\xBC\xFE\xBA\xCD\xD2\xBB\xB8\xF6\xCD\xAC\xC3\xFB\xCE\xC4\xBC\xFE\xBC\xD0";
const std::string kExportFailedPrefix =
    "\xB3\xCC\xD0\xF2\xB3\xF6\xCF\xD6\xD2\xEC\xB3\xA3\xA3\xAC\xC4\xDA\xC8\xDD\xA3\xBA";
const std::string kExportDoneMessage =
    "\xD6\xC6\xD7\xF7\xCA\xFD\xBE\xDD\xB0\xFC\xB3\xC9\xB9\xA6\xCD\xEA\xB3\xC9\xA1\xA3";
const std::string kArchiveExistsQuestion =
    "\xCA\xFD\xBE\xDD\xB0\xFC\xD2\xD1\xBE\xAD\xB4\xE6\xD4\xDA\xCA\xC7\xB7\xF1\xB8\xB2\xB8\xC7";
const std::string kExportStoppedMessage =
    "\xCA\xFD\xBE\xDD\xB0\xFC\xD6\xC6\xD7\xF7\xD2\xD1\xD6\xD0\xB6\xCF\xA3\xAC\xCE\xB4\xD0\xB4\xC8\xEB\xC8\xCE\xBA\xCE"
    "\xCE\xC4\xBC\xFE\xA1\xA3";

namespace {

const std::string kProgressCaption =
    "\xD5\xFD\xD4\xDA\xC9\xFA\xB3\xC9\xCA\xFD\xBE\xDD\xB0\xFC...";  // 正在生成数据包...

// 未打包：, then （链接指向数据包文件夹以外） or （名称在其他系统中会被读作路径）
const std::string kLeftOutPrefix = "\xCE\xB4\xB4\xF2\xB0\xFC\xA3\xBA";
const std::string kLinkLeavesPackage =
    "\xA3\xA8\xC1\xB4\xBD\xD3\xD6\xB8\xCF\xF2\xCA\xFD\xBE\xDD\xB0\xFC\xCE\xC4\xBC\xFE\xBC\xD0\xD2\xD4\xCD\xE2\xA3\xA9";
const std::string kNameIsAPath =
    "\xA3\xA8\xC3\xFB\xB3\xC6\xD4\xDA\xC6\xE4\xCB\xFB\xCF\xB5\xCD\xB3\xD6\xD0\xBB\xE1\xB1\xBB\xB6\xC1\xD7\xF7\xC2\xB7"
    "\xBE\xB6\xA3\xA9";

namespace fs = std::filesystem;

std::string Quoted(const std::filesystem::path& p) {
  return "\"" + p.string() + "\"";
}

struct FileInfo {
  platform::FileStatus st;
  bool ok = false;
  int error = 0;
};

FileInfo Stat(const std::filesystem::path& p) {
  FileInfo info;
  info.ok = platform::StatPath(p, info.st) == 0;
  info.error = info.ok ? 0 : errno;
  return info;
}

bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.ok && b.ok && a.st.device == b.st.device && a.st.inode == b.st.inode;
}

// Where a link leads, as far as the path exists; empty when it cannot be
// followed at all (a loop).
fs::path LinkTarget(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::canonical(link, ec);
  if (!ec) return target;
  const fs::path to = fs::read_symlink(link, ec);
  if (ec) return {};
  target = fs::weakly_canonical(link.parent_path() / to, ec);
  return ec ? fs::path() : target;
}

struct Collection {
  fs::path root;  // the package folder, every link resolved
  FileInfo archive;
  PackageEntries out;
};

void CollectFolder(const fs::path& folder, const std::string& prefix, Collection& c) {
  std::error_code ec;
  // Listed by the platform: the C runtime's listing of a folder whose path
  // is longer than 260 characters shows the current folder instead.
  std::vector<fs::path> children = platform::FolderEntries(folder, ec);
  if (ec) throw std::runtime_error("Cannot open folder " + Quoted(folder) + ". " + ec.message());
  std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.filename() < b.filename(); });

  for (const fs::path& child : children) {
    const std::string name = child.filename().string();
    if (name.starts_with('.') || platform::IsTemporaryName(name)) continue;  // hidden, or an export in progress
    const std::string entryName = prefix + name;
    if (!IsPortableEntryName(entryName)) {
      c.out.leftOut.push_back({entryName, LeftOutFile::Reason::NameIsAPath});
      continue;
    }
    // The archive carries the package, never what a link shows of the rest
    // of the disk. Where the entry really leads decides, also for a link the
    // system does not show as one (on Windows the final path of the opened
    // file; Wine shows a link to a file only there).
    const bool link = platform::IsLink(child);
    fs::path source = child;
    fs::path target = platform::FinalPath(child);
    if (target.empty() && link) target = LinkTarget(child);  // dangling: where it would lead
    if (!target.empty() && !platform::LiesBelow(target, c.root)) {
      c.out.leftOut.push_back({entryName, LeftOutFile::Reason::LinkLeavesPackage});
      continue;
    }
    if (link && !target.empty()) source = target;  // read the very file that was checked
    const FileInfo info = Stat(source);
    if (!info.ok) {
      // A link whose target is gone: the seller would expect that file in the package.
      throw std::runtime_error("Cannot open file " + Quoted(child) + ". " + std::strerror(info.error));
    }
    if (info.st.directory) {
      if (link) continue;  // its files are packed under their own folder
      c.out.entries.push_back({entryName, true, {}, 0, info.st.modified});
      CollectFolder(child, entryName + "/", c);
    } else if (info.st.regular) {
      if (SameFile(info, c.archive)) continue;
      c.out.entries.push_back({entryName, false, source, info.st.size, info.st.modified, c.root});
    }
    // Sockets, pipes and devices are the system's, not the seller's.
  }
}

std::string LeftOutLines(const std::vector<LeftOutFile>& files) {
  std::string lines;
  for (const auto& f : files)
    lines += "\n" + kLeftOutPrefix + text::GbkFromUtf8(f.name) +
             (f.reason == LeftOutFile::Reason::LinkLeavesPackage ? kLinkLeavesPackage : kNameIsAPath);
  return lines;
}

}  // namespace

std::string ExportProgressCaption(int percent) {
  return kProgressCaption + std::to_string(percent) + "%";
}

PackagePaths DerivePackagePaths(std::string_view csvFileName) {
  PackagePaths paths;
  paths.csv = csvFileName;
  const size_t slash = csvFileName.find_last_of(platform::kPathSeparators);
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  paths.dir = csvFileName.substr(0, nameStart);
  const std::string_view name = csvFileName.substr(nameStart);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) paths.extension = name.substr(dot);
  if (paths.extension.empty()) {
    paths.stem = name;
  } else {
    for (size_t pos = 0; pos < name.size();) {
      const size_t hit = name.find(paths.extension, pos);
      paths.stem.append(name.substr(pos, hit - pos));
      if (hit == std::string_view::npos) break;
      pos = hit + paths.extension.size();
    }
  }
  paths.folder = paths.dir + paths.stem;
  return paths;
}

bool IsCompletePackage(const PackagePaths& paths) {
  std::error_code ec;
  return !paths.stem.empty() && std::filesystem::is_directory(platform::PathFromUtf8(paths.folder), ec) &&
         std::filesystem::is_regular_file(platform::PathFromUtf8(paths.csv), ec);
}

PackageEntries CollectPackageEntries(const PackagePaths& paths, const fs::path& archive) {
  // Every entry starts with one of these two names.
  const std::string csvName = platform::PathFromUtf8(paths.csv).filename().string();
  for (const std::string& name : {paths.stem, csvName})
    if (!IsPortableEntryName(name))
      throw std::runtime_error("The package name \"" + name + "\" would be read as a path by another system.");

  Collection c;
  std::error_code ec;
  c.root = platform::FinalPath(platform::PathFromUtf8(paths.folder));
  if (c.root.empty())
    throw std::runtime_error("Cannot open folder " + Quoted(platform::PathFromUtf8(paths.folder)) + ". " +
                             std::strerror(errno));
  c.archive = Stat(archive);
  CollectFolder(platform::PathFromUtf8(paths.folder), paths.stem + "/", c);

  const FileInfo csv = Stat(platform::PathFromUtf8(paths.csv));
  if (!csv.ok) throw std::runtime_error("Cannot open file " + Quoted(platform::PathFromUtf8(paths.csv)) + ". " + std::strerror(csv.error));
  c.out.entries.push_back({csvName, false, platform::PathFromUtf8(paths.csv), csv.st.size, csv.st.modified});
  return std::move(c.out);
}

ExportResult ExportPackage(std::string_view csvFileName, const std::filesystem::path& archive, bool replaceExisting,
                           ExportProgress* progress, ParallelDeflate::Options options) {
  const PackagePaths paths = DerivePackagePaths(csvFileName);
  if (!IsCompletePackage(paths)) return {ExportStatus::Incomplete, kIncompletePackageMessage, {}};
  try {
    // Replacing the CSV file by the archive would destroy the package being exported.
    if (SameFile(Stat(archive), Stat(platform::PathFromUtf8(paths.csv))))
      throw std::runtime_error("The archive cannot be written over the package file " + Quoted(platform::PathFromUtf8(paths.csv)) + ".");
    PackageEntries collected = CollectPackageEntries(paths, archive);
    WriteZipArchive(collected.entries, archive, replaceExisting, progress, options);
    return {ExportStatus::Done, kExportDoneMessage + LeftOutLines(collected.leftOut), std::move(collected.leftOut)};
  } catch (const ArchiveExists&) {
    return {ExportStatus::ArchiveExists, kArchiveExistsQuestion, {}};
  } catch (const ExportStopped&) {
    return {ExportStatus::Stopped, kExportStoppedMessage, {}};
  } catch (const std::exception& e) {
    return {ExportStatus::Failed, kExportFailedPrefix + text::GbkFromUtf8(e.what()), {}};
  }
}

}  // namespace kestrum
