#include "output/ZipArchiveWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/AtomicFile.h"

namespace kestrum {
namespace {

std::string Quoted(const std::filesystem::path& p) {
  return "\"" + p.string() + "\"";
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& p, int err) {
  throw std::runtime_error(what + " " + Quoted(p) + ". " + std::strerror(err));
}

// Everything the entry streams share while libzip writes the archive.
struct WriteState {
  ParallelDeflate* deflate = nullptr;
  ExportProgress* progress = nullptr;
  uint64_t totalBytes = 0;
  uint64_t doneBytes = 0;
  int lastTotal = -1;
  std::exception_ptr failure;  // the first error raised inside a callback

  void CheckStop() const {
    if (progress && progress->StopRequested()) throw ExportStopped("The export was stopped.");
  }

  void ReportTotal() {
    const int percent = totalBytes ? static_cast<int>(doneBytes * 100 / totalBytes) : 0;
    if (progress && percent != lastTotal) progress->TotalPercentDone(percent);
    lastTotal = percent;
  }
};

// One file's entry as a libzip source that already holds deflate data: its
// stat names the method, so libzip copies the bytes without recompressing.
// CRC and compressed size are known once the last piece has been read.
class EntryStream {
 public:
  EntryStream(WriteState& state, size_t file, const ArchiveEntry& entry)
      : state_(state), file_(file), size_(entry.size), mtime_(entry.mtime) {
    zip_error_init(&error_);
  }
  ~EntryStream() { zip_error_fini(&error_); }

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<EntryStream*>(self)->Handle(data, len, cmd);
  }

 private:
  zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        // The pieces can be taken only once.
        if (opened_) return Error(ZIP_ER_INTERNAL);
        opened_ = true;
        return Guarded([&] { ReportFile(0); });
      case ZIP_SOURCE_READ:
        return Read(static_cast<char*>(data), len);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
        if (!st) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
        st->size = size_;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->mtime = mtime_;
        if (finished_) {
          st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
          st->crc = crc_;
          st->comp_size = compressedSize_;
        }
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE:
        return 0;  // owned by WriteZipArchive
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      default:
        return Error(ZIP_ER_OPNOTSUPP);
    }
  }

  zip_int64_t Read(char* into, zip_uint64_t len) {
    while (pos_ == piece_.data.size()) {
      if (finished_) return 0;
      if (havePiece_ && piece_.lastOfFile) {
        finished_ = true;
        return 0;
      }
      const zip_int64_t rc = Guarded([&] { Advance(); });
      if (rc < 0) return rc;
    }
    const size_t n = std::min<size_t>(len, piece_.data.size() - pos_);
    std::memcpy(into, piece_.data.data() + pos_, n);
    pos_ += n;
    compressedSize_ += n;
    return static_cast<zip_int64_t>(n);
  }

  void Advance() {
    state_.CheckStop();
    piece_ = state_.deflate->TakeNext();
    if (piece_.file != file_) throw std::logic_error("archive entries written out of order");
    havePiece_ = true;
    pos_ = 0;
    crc_ = static_cast<uint32_t>(crc32_combine(crc_, piece_.crc, static_cast<z_off_t>(piece_.inputSize)));
    consumed_ += piece_.inputSize;
    state_.doneBytes += piece_.inputSize;
    ReportFile(size_ ? static_cast<int>(consumed_ * 100 / size_) : (piece_.lastOfFile ? 100 : 0));
    state_.ReportTotal();
  }

  void ReportFile(int percent) {
    if (state_.progress && percent != lastFile_) state_.progress->FilePercentDone(percent);
    lastFile_ = percent;
  }

  // Runs a step that may throw; C code must not see the exception.
  template <class Step>
  zip_int64_t Guarded(Step step) {
    try {
      step();
      return 0;
    } catch (...) {
      if (!state_.failure) state_.failure = std::current_exception();
      return Error(ZIP_ER_READ);
    }
  }

  zip_int64_t Error(int code) {
    zip_error_set(&error_, code, 0);
    return -1;
  }

  WriteState& state_;
  const size_t file_;
  const uint64_t size_;
  const std::time_t mtime_;
  zip_error_t error_;
  bool opened_ = false;
  bool havePiece_ = false;
  bool finished_ = false;
  ParallelDeflate::Piece piece_;
  size_t pos_ = 0;
  uint32_t crc_ = 0;
  uint64_t consumed_ = 0;
  uint64_t compressedSize_ = 0;
  int lastFile_ = -1;
};

void SyncPath(const std::filesystem::path& p, bool required, const std::filesystem::path& archive) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (::fsync(fd) != 0) err = errno;
    ::close(fd);
  }
  if (err && required) Fail("Cannot write file", archive, err);
}

// Puts the finished temporary file in the archive's place.
void Commit(const std::filesystem::path& temporary, const std::filesystem::path& archive, bool replaceExisting) {
  if (replaceExisting) {
    struct stat st {};
    if (::stat(archive.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(temporary.c_str(), st.st_mode & 07777);
    if (::rename(temporary.c_str(), archive.c_str()) != 0) Fail("Cannot create file", archive, errno);
    return;
  }
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, archive.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno == EEXIST) throw ArchiveExists("File " + Quoted(archive) + " already exists.");
  // File systems without the no-replace rename: check, then rename.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) Fail("Cannot create file", archive, errno);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(archive, ec)))
    throw ArchiveExists("File " + Quoted(archive) + " already exists.");
  if (::rename(temporary.c_str(), archive.c_str()) != 0) Fail("Cannot create file", archive, errno);
}

struct ZipDiscard {
  void operator()(zip_t* za) const { zip_discard(za); }
};

}  // namespace

bool IsPortableEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

void WriteZipArchive(const std::vector<ArchiveEntry>& entries, const std::filesystem::path& archive,
                     bool replaceExisting, ExportProgress* progress, ParallelDeflate::Options options) {
  if (!replaceExisting) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(archive, ec)))
      throw ArchiveExists("File " + Quoted(archive) + " already exists.");
  }

  for (const auto& e : entries)
    if (!IsPortableEntryName(e.name))
      throw std::runtime_error("The name \"" + e.name + "\" would be read as a path outside the archive's folder.");

  const std::filesystem::path temporary = [&] {
    const platform::TemporaryFile t = platform::CreateTemporaryBeside(archive);
    ::close(t.fd);
    return t.path;
  }();
  struct RemoveUnlessCommitted {
    const std::filesystem::path& path;
    bool committed = false;
    ~RemoveUnlessCommitted() {
      if (!committed) ::unlink(path.c_str());
    }
  } cleanup{temporary};

  // Declared before the archive: discarding it frees the sources, which calls back into them.
  std::vector<std::unique_ptr<EntryStream>> streams;
  int zipError = 0;
  std::unique_ptr<zip_t, ZipDiscard> za(zip_open(temporary.c_str(), ZIP_TRUNCATE, &zipError));
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, zipError);
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("Cannot create file " + Quoted(archive) + ". " + reason);
  }

  std::vector<ParallelDeflate::File> files;
  WriteState state;
  state.progress = progress;
  for (const auto& e : entries) {
    if (e.directory) continue;
    files.push_back({e.source, e.size});
    state.totalBytes += e.size;
  }
  ParallelDeflate deflate(std::move(files), options);
  state.deflate = &deflate;

  const auto zipFailure = [&](const std::string& what) {
    return std::runtime_error(what + " " + Quoted(archive) + ". " + zip_strerror(za.get()));
  };
  size_t file = 0;
  for (const auto& e : entries) {
    zip_int64_t index = -1;
    if (e.directory) {
      index = zip_dir_add(za.get(), e.name.c_str(), ZIP_FL_ENC_GUESS);
    } else {
      streams.push_back(std::make_unique<EntryStream>(state, file++, e));
      zip_source_t* source = zip_source_function(za.get(), &EntryStream::Callback, streams.back().get());
      if (!source) throw zipFailure("Cannot write file");
      index = zip_file_add(za.get(), e.name.c_str(), source, ZIP_FL_ENC_GUESS);
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) throw zipFailure("Cannot write file");
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_file_set_mtime(za.get(), i, e.mtime, 0) != 0 ||
        (!e.directory &&
         zip_set_file_compression(za.get(), i, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(options.level)) != 0))
      throw zipFailure("Cannot write file");
  }

  state.CheckStop();
  if (zip_close(za.get()) != 0) {
    if (state.failure) std::rethrow_exception(state.failure);
    throw zipFailure("Cannot write file");
  }
  za.release();  // zip_close freed it

  SyncPath(temporary, true, archive);
  state.CheckStop();
  Commit(temporary, archive, replaceExisting);
  cleanup.committed = true;
  SyncPath(archive.parent_path().empty() ? "." : archive.parent_path(), false, archive);
  if (progress) progress->TotalPercentDone(100);
}

}  // namespace kestrum
