#pragma once
// The data folder: one sub-folder per account, one file per stored picture.
// Stored names are made only of a sequence number, a cleaned-up stem of the
// original name and the extension of the detected picture type, so nothing a
// client sends can steer where a file lands.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::service {

// "jpg", "png", "gif", "bmp" or "webp" from the leading bytes; "" when the
// bytes are none of these.
std::string_view PictureExtension(std::string_view bytes);
std::string_view MediaTypeOfExtension(std::string_view extension);

// The account's folder name: the user name when it is plain ASCII, otherwise
// "x" and a hash of it.
std::string FolderForAccount(std::string_view user);

// Letters, digits, "_" and "-" of the last path component without its
// extension (and without query or fragment for addresses); "picture" when
// nothing is left.
std::string SafeStem(std::string_view pathOrAddress);

// True for names the store could have made: no path separators, no leading
// dot, only letters, digits, ".", "_" and "-".
bool IsStoredName(std::string_view name);

class PictureStore {
 public:
  explicit PictureStore(std::filesystem::path dataDir);

  struct Usage {
    uint64_t bytes = 0;
    uint64_t pictures = 0;
  };

  enum class Outcome { Stored, QuotaFull, WriteFailed };
  struct Result {
    Outcome outcome;
    std::string name;  // file name inside the account's folder when stored
  };

  // Quotas of 0 mean no limit. Pictures stored in earlier runs count. The
  // name starts with the folder's next sequence number unless `number` is given.
  Result Store(const std::string& folder, std::string_view stem, std::string_view extension, std::string_view bytes,
               uint64_t quotaBytes, uint64_t quotaPictures, std::optional<uint64_t> number = std::nullopt);
  Usage UsageOf(const std::string& folder);
  // Path of a stored picture, nullopt when the names are not the store's or no file is there.
  std::optional<std::filesystem::path> Find(std::string_view folder, std::string_view name) const;

  const std::filesystem::path& dataDir() const { return dataDir_; }

 private:
  struct FolderState {
    Usage usage;
    uint64_t nextNumber = 1;
  };
  FolderState& StateOf(const std::string& folder);  // mutex_ held

  std::filesystem::path dataDir_;
  std::mutex mutex_;
  std::map<std::string, FolderState> folders_;
  uint64_t tempCounter_ = 0;
};

}  // namespace kestrum::service
