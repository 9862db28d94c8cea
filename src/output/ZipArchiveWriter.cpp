#include "output/ZipArchiveWriter.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "platform/AtomicFile.h"
#include "platform/FailureText.h"
#include "platform/SystemFile.h"
#include "platform/TextCodec.h"

namespace kestrum {
namespace {

std::string Quoted(const std::filesystem::path& p) {
  return "\"" + p.string() + "\"";
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& p, int err) {
  throw platform::FailureError(platform::FileFailureKind(err), what + " " + Quoted(p) + ". " + std::strerror(err));
}

// A libzip failure, told by the system error behind it when there is one
// (a full disk while the archive is written).
platform::FailureError ZipFailure(const std::string& what, const std::filesystem::path& p, zip_error_t* error) {
  const bool system = zip_error_system_type(error) == ZIP_ET_SYS;
  const auto kind = system ? platform::FileFailureKind(zip_error_code_system(error)) : platform::FailureKind::File;
  return platform::FailureError(kind, what + " " + Quoted(p) + ". " + zip_error_strerror(error));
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
  std::error_code ec;
  int err = 0;
  if (std::filesystem::is_directory(p, ec)) {
    if (platform::SyncFolder(p) != 0) err = errno;
  } else {
    const int fd = platform::OpenFile(p, platform::kOpenReadWrite);
    err = fd < 0 ? errno : 0;
    if (fd >= 0) {
      if (platform::SyncFile(fd) != 0) err = errno;
      platform::CloseFile(fd);
    }
  }
  if (err && required) Fail("Cannot write file", archive, err);
}

// Puts the finished temporary file in the archive's place.
void Commit(const std::filesystem::path& temporary, const std::filesystem::path& archive, bool replaceExisting) {
  if (replaceExisting) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(archive, ec);
    if (!ec && std::filesystem::is_regular_file(st))
      std::filesystem::permissions(temporary, st.permissions() & std::filesystem::perms::mask, ec);
    if (platform::RenameReplace(temporary, archive) != 0) Fail("Cannot create file", archive, errno);
    return;
  }
  if (platform::RenameNoReplace(temporary, archive) == 0) return;
  if (errno == EEXIST) throw ArchiveExists("File " + Quoted(archive) + " already exists.");
  // File systems without the no-replace rename: check, then rename.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) Fail("Cannot create file", archive, errno);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(archive, ec)))
    throw ArchiveExists("File " + Quoted(archive) + " already exists.");
  if (platform::RenameReplace(temporary, archive) != 0) Fail("Cannot create file", archive, errno);
}

// Entry names for the people who unpack the archive, mostly on Chinese
// Windows, whose older unpackers read names in code page 936 and ignore the
// UTF-8 flag. A name the code page holds is stored in it, without the flag,
// and carries the Unicode path extra field (0x7075) with its UTF-8 form for
// the unpackers that read that; any other name is stored as UTF-8 with the
// flag. libzip refuses to write 0x7075 itself and sets the flag on bytes that
// happen to be valid UTF-8, so the field goes in under a stand-in id, and
// both are put right in the finished file (MarkCodePageNames).
constexpr uint16_t kUnicodePathField = 0x7075;
constexpr uint16_t kUnicodePathStandIn = 0x6B4B;
constexpr uint16_t kUtf8Flag = 0x0800;

struct StoredName {
  std::string bytes;
  zip_flags_t flags = ZIP_FL_ENC_GUESS;
  std::string unicodePath{};  // the 0x7075 field's data; empty for none
};

void AppendLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

StoredName StoredNameOf(const std::string& name, bool directory) {
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || !text::IsValidUtf8(name)) return {name};
  std::optional<std::string> codePage = text::Cp936FromUtf8(name);
  // The euro sign came to the code page late; readers of plain GBK lack it.
  if (!codePage || name.find("\xE2\x82\xAC") != std::string::npos) return {name, ZIP_FL_ENC_UTF_8};
  // The field names the header's own name bytes by their CRC; libzip adds the "/" of a directory.
  const std::string suffix = directory ? "/" : "";
  const std::string header = *codePage + suffix;
  std::string field(1, '\x01');
  AppendLe32(field, static_cast<uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()))));
  field += name + suffix;
  return {std::move(*codePage), ZIP_FL_ENC_GUESS, std::move(field)};
}

uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Le64(const unsigned char* p) {
  return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// In the extra fields at p (len bytes), turns the stand-in id into 0x7075;
// true when it was there.
bool PatchStandIn(unsigned char* p, size_t len) {
  for (size_t at = 0; at + 4 <= len; at += 4 + Le16(p + at + 2)) {
    if (Le16(p + at) != kUnicodePathStandIn) continue;
    p[at] = kUnicodePathField & 0xFF;
    p[at + 1] = kUnicodePathField >> 8;
    return true;
  }
  return false;
}

void ClearUtf8Flag(unsigned char* flags) {
  flags[1] = static_cast<unsigned char>(flags[1] & ~(kUtf8Flag >> 8));
}

// Puts the Unicode path fields and the flags of the code-page names right in
// the written archive, in place: only ids and flag bits change, no length.
void MarkCodePageNames(const std::filesystem::path& file, const std::filesystem::path& archive) {
  const int fd = platform::OpenFile(file, platform::kOpenReadWrite);
  if (fd < 0) Fail("Cannot write file", archive, errno);
  struct Closer {
    int fd;
    ~Closer() { platform::CloseFile(fd); }
  } closer{fd};
  const auto readAt = [&](uint64_t offset, size_t size) {
    std::string bytes(size, '\0');
    const int64_t n = platform::ReadFileAt(fd, bytes.data(), size, offset);
    if (n != static_cast<int64_t>(size)) Fail("Cannot write file", archive, n < 0 ? errno : EIO);
    return bytes;
  };
  const auto writeAt = [&](uint64_t offset, const std::string& bytes) {
    const int64_t n = platform::WriteFileAt(fd, bytes.data(), bytes.size(), offset);
    if (n != static_cast<int64_t>(bytes.size())) Fail("Cannot write file", archive, n < 0 ? errno : EIO);
  };
  const auto broken = [&] { return std::runtime_error("The archive " + Quoted(archive) + " came out malformed."); };
  const auto u = [](std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); };

  platform::FileStatus st;
  if (platform::StatFile(fd, st) != 0) Fail("Cannot write file", archive, errno);
  const uint64_t size = st.size;
  // libzip writes no archive comment: the end record is the last 22 bytes.
  if (size < 22) throw broken();
  std::string end = readAt(size - 22, 22);
  if (Le32(u(end)) != 0x06054b50) throw broken();
  uint64_t cdSize = Le32(u(end) + 12), cdOffset = Le32(u(end) + 16);
  if (cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF || Le16(u(end) + 10) == 0xFFFF) {
    if (size < 22 + 20) throw broken();
    std::string locator = readAt(size - 22 - 20, 20);
    if (Le32(u(locator)) != 0x07064b50) throw broken();
    std::string end64 = readAt(Le64(u(locator) + 8), 56);
    if (Le32(u(end64)) != 0x06064b50) throw broken();
    cdSize = Le64(u(end64) + 40);
    cdOffset = Le64(u(end64) + 48);
  }
  if (cdOffset + cdSize > size) throw broken();
  std::string cd = readAt(cdOffset, static_cast<size_t>(cdSize));
  unsigned char* c = u(cd);
  bool changed = false;
  for (size_t at = 0; at + 46 <= cd.size();) {
    if (Le32(c + at) != 0x02014b50) throw broken();
    const size_t nameLen = Le16(c + at + 28), extraLen = Le16(c + at + 30), commentLen = Le16(c + at + 32);
    const size_t extra = at + 46 + nameLen;
    if (extra + extraLen + commentLen > cd.size()) throw broken();
    uint64_t localOffset = Le32(c + at + 42);
    if (localOffset == 0xFFFFFFFF) {
      // The ZIP64 field holds, in order, whichever of the sizes and the offset did not fit.
      for (size_t f = extra; f + 4 <= extra + extraLen; f += 4 + Le16(c + f + 2)) {
        if (Le16(c + f) != 0x0001) continue;
        size_t v = f + 4;
        if (Le32(c + at + 24) == 0xFFFFFFFF) v += 8;
        if (Le32(c + at + 20) == 0xFFFFFFFF) v += 8;
        if (v + 8 > std::min<size_t>(f + 4 + Le16(c + f + 2), extra + extraLen)) throw broken();
        localOffset = Le64(c + v);
      }
    }
    if (PatchStandIn(c + extra, extraLen)) {
      ClearUtf8Flag(c + at + 8);
      changed = true;
      std::string local = readAt(localOffset, 30);
      if (Le32(u(local)) != 0x04034b50) throw broken();
      const uint64_t localExtra = localOffset + 30 + Le16(u(local) + 26);
      std::string fields = readAt(localExtra, Le16(u(local) + 28));
      if (!PatchStandIn(u(fields), fields.size())) throw broken();
      ClearUtf8Flag(u(local) + 6);
      writeAt(localOffset, local);
      writeAt(localExtra, fields);
    }
    at = extra + extraLen + commentLen;
  }
  if (changed) writeAt(cdOffset, cd);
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
    platform::CloseFile(t.fd);
    return t.path;
  }();
  struct RemoveUnlessCommitted {
    const std::filesystem::path& path;
    bool committed = false;
    ~RemoveUnlessCommitted() {
      std::error_code ignored;
      if (!committed) std::filesystem::remove(path, ignored);
    }
  } cleanup{temporary};

  // Declared before the archive: discarding it frees the sources, which calls back into them.
  std::vector<std::unique_ptr<EntryStream>> streams;
  int zipError = 0;
  std::unique_ptr<zip_t, ZipDiscard> za(zip_open(temporary.string().c_str(), ZIP_TRUNCATE, &zipError));
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, zipError);
    platform::FailureError failure = ZipFailure("Cannot create file", archive, &error);
    zip_error_fini(&error);
    throw failure;
  }

  std::vector<ParallelDeflate::File> files;
  WriteState state;
  state.progress = progress;
  for (const auto& e : entries) {
    if (e.directory) continue;
    files.push_back({e.source, e.size, e.within});
    state.totalBytes += e.size;
  }
  ParallelDeflate deflate(std::move(files), options);
  state.deflate = &deflate;

  const auto zipFailure = [&](const std::string& what) { return ZipFailure(what, archive, zip_get_error(za.get())); };
  size_t file = 0;
  bool codePageNames = false;
  for (const auto& e : entries) {
    const StoredName name = StoredNameOf(e.name, e.directory);
    zip_int64_t index = -1;
    if (e.directory) {
      index = zip_dir_add(za.get(), name.bytes.c_str(), name.flags);
    } else {
      streams.push_back(std::make_unique<EntryStream>(state, file++, e));
      zip_source_t* source = zip_source_function(za.get(), &EntryStream::Callback, streams.back().get());
      if (!source) throw zipFailure("Cannot write file");
      index = zip_file_add(za.get(), name.bytes.c_str(), source, name.flags);
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) throw zipFailure("Cannot write file");
    const auto i = static_cast<zip_uint64_t>(index);
    if (!name.unicodePath.empty()) {
      codePageNames = true;
      if (zip_file_extra_field_set(za.get(), i, kUnicodePathStandIn, ZIP_EXTRA_FIELD_NEW,
                                   reinterpret_cast<const zip_uint8_t*>(name.unicodePath.data()),
                                   static_cast<zip_uint16_t>(name.unicodePath.size()),
                                   ZIP_FL_LOCAL | ZIP_FL_CENTRAL) != 0)
        throw zipFailure("Cannot write file");
    }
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
  if (codePageNames) MarkCodePageNames(temporary, archive);

  SyncPath(temporary, true, archive);
  state.CheckStop();
  Commit(temporary, archive, replaceExisting);
  cleanup.committed = true;
  SyncPath(archive.parent_path().empty() ? "." : archive.parent_path(), false, archive);
  if (progress) progress->TotalPercentDone(100);
}

}  // namespace kestrum
