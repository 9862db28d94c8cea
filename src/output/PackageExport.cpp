#include "output/PackageExport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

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

namespace {

const std::string kProgressCaption =
    "\xD5\xFD\xD4\xDA\xC9\xFA\xB3\xC9\xCA\xFD\xBE\xDD\xB0\xFC...";  // 正在生成数据包...

std::string Quoted(const std::filesystem::path& p) {
  return "\"" + p.string() + "\"";
}

struct FileInfo {
  struct stat st {};
  bool ok = false;
  int error = 0;
};

FileInfo Stat(const std::filesystem::path& p) {
  FileInfo info;
  info.ok = ::stat(p.c_str(), &info.st) == 0;
  info.error = info.ok ? 0 : errno;
  return info;
}

bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.ok && b.ok && a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
}

void CollectFolder(const std::filesystem::path& folder, const std::string& prefix, const FileInfo& archive,
                   std::vector<ArchiveEntry>& out) {
  std::error_code ec;
  std::vector<std::filesystem::directory_entry> children;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    children.push_back(*it);
  if (ec) throw std::runtime_error("Cannot open folder " + Quoted(folder) + ". " + ec.message());
  std::sort(children.begin(), children.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

  for (const auto& child : children) {
    const std::string name = child.path().filename().string();
    if (name.starts_with('.')) continue;  // hidden
    const bool link = child.is_symlink(ec);
    const FileInfo info = Stat(child.path());
    if (!info.ok) {
      // A link whose target is gone: the seller would expect that file in the package.
      throw std::runtime_error("Cannot open file " + Quoted(child.path()) + ". " + std::strerror(info.error));
    }
    if (S_ISDIR(info.st.st_mode)) {
      if (link) continue;  // may lead back up the tree
      out.push_back({prefix + name, true, {}, 0, info.st.st_mtime});
      CollectFolder(child.path(), prefix + name + "/", archive, out);
    } else if (S_ISREG(info.st.st_mode)) {
      if (SameFile(info, archive)) continue;
      out.push_back({prefix + name, false, child.path(), static_cast<uint64_t>(info.st.st_size), info.st.st_mtime});
    }
    // Sockets, pipes and devices are the system's, not the seller's.
  }
}

}  // namespace

std::string ExportProgressCaption(int percent) {
  return kProgressCaption + std::to_string(percent) + "%";
}

PackagePaths DerivePackagePaths(std::string_view csvFileName) {
  PackagePaths paths;
  paths.csv = csvFileName;
  const size_t slash = csvFileName.rfind('/');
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
  return !paths.stem.empty() && std::filesystem::is_directory(paths.folder, ec) &&
         std::filesystem::is_regular_file(paths.csv, ec);
}

std::vector<ArchiveEntry> CollectPackageEntries(const PackagePaths& paths, const std::filesystem::path& archive) {
  std::vector<ArchiveEntry> entries;
  const FileInfo archiveInfo = Stat(archive);
  CollectFolder(paths.folder, paths.stem + "/", archiveInfo, entries);

  const FileInfo csv = Stat(paths.csv);
  if (!csv.ok) throw std::runtime_error("Cannot open file " + Quoted(paths.csv) + ". " + std::strerror(csv.error));
  entries.push_back({std::filesystem::path(paths.csv).filename().string(), false, paths.csv,
                     static_cast<uint64_t>(csv.st.st_size), csv.st.st_mtime});
  return entries;
}

ExportResult ExportPackage(std::string_view csvFileName, const std::filesystem::path& archive, bool replaceExisting,
                           ExportProgress* progress, ParallelDeflate::Options options) {
  const PackagePaths paths = DerivePackagePaths(csvFileName);
  if (!IsCompletePackage(paths)) return {ExportStatus::Incomplete, kIncompletePackageMessage};
  try {
    // Replacing the CSV file by the archive would destroy the package being exported.
    if (SameFile(Stat(archive), Stat(paths.csv)))
      throw std::runtime_error("The archive cannot be written over the package file " + Quoted(paths.csv) + ".");
    WriteZipArchive(CollectPackageEntries(paths, archive), archive, replaceExisting, progress, options);
  } catch (const ArchiveExists&) {
    return {ExportStatus::ArchiveExists, kArchiveExistsQuestion};
  } catch (const std::exception& e) {
    return {ExportStatus::Failed, kExportFailedPrefix + text::GbkFromUtf8(e.what())};
  }
  return {ExportStatus::Done, kExportDoneMessage};
}

}  // namespace kestrum
