#pragma once
// Writing a zip archive from files on disk: every file deflated on worker
// threads (ParallelDeflate) and handed to libzip as finished deflate data,
// which libzip stores as it is. The archive appears under its name only when
// it is complete, so a failed write never leaves a broken archive there.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "output/ExportProgress.h"
#include "output/ParallelDeflate.h"

namespace kestrum {

struct ArchiveEntry {
  std::string name{};  // "/"-separated name inside the archive, without a trailing "/"
  bool directory = false;
  std::filesystem::path source{};  // the file to pack; unused for a directory
  uint64_t size = 0;             // bytes to pack
  std::time_t mtime = 0;
  std::filesystem::path within{};  // the folder the source must really lie in when read; empty: anywhere
};

// Thrown when the archive may not replace an existing file and one is there.
class ArchiveExists : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown when the progress asked the export to stop.
class ExportStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name every unzip puts below the folder it unpacks into: relative, no
// empty, "." or ".." part, no backslash (a separator elsewhere) and no drive
// letter in front.
bool IsPortableEntryName(std::string_view name);

// Writes the entries in their order. The archive is first written to a
// temporary file beside it (named as AtomicFile names its own, so the next
// export removes those a killed one left) and then renamed into place: over
// an existing file when replaceExisting, otherwise only if none has appeared
// meanwhile (ArchiveExists). A name that is not portable, and other failures,
// throw std::runtime_error with the reason; a stop asked for through the
// progress throws ExportStopped; nothing is left behind either way. Progress
// comes on the calling thread.
void WriteZipArchive(const std::vector<ArchiveEntry>& entries, const std::filesystem::path& archive,
                     bool replaceExisting, ExportProgress* progress = nullptr, ParallelDeflate::Options options = {});

}  // namespace kestrum
