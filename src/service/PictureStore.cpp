/*
 * Stores and finds picture files under dataDir_, one sub-folder per account. Each folder's usage
 * and next sequence number live in folders_. StateOf fills that entry from a scan of the folder
 * the first time it is touched, and all access is guarded by mutex_. Store reserves quota and
 * picks the name under the lock, then writes a ".tmp-" file and renames it into place outside the
 * lock. If either step fails, Store gives the reservation back. Find accepts only names that
 * IsStoredName approves.
 */
#include "service/PictureStore.h"

#include <cstdint>
#include <system_error>

#include "platform/SystemFile.h"

namespace kestrum::service {

namespace {

bool IsPlain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool WriteWhole(const std::filesystem::path& path, std::string_view bytes) {
  // Exclusive create fails if the file already exists, so each temporary name must be new;
  // tempCounter_ makes it so within a run.
  const int fd = platform::OpenFile(path, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive);
  if (fd < 0) return false;
  bool ok = true;
  // Writes at the explicit offset done until every byte is written; a zero or negative count stops
  // the loop and the call reports failure.
  for (uint64_t done = 0; ok && done < bytes.size();) {
    const int64_t n = platform::WriteFileAt(fd, bytes.data() + done, bytes.size() - done, done);
    ok = n > 0;
    if (ok) done += static_cast<uint64_t>(n);
  }
  // The file is closed on every path, and a failed close also counts as a failed write.
  ok = platform::CloseFile(fd) == 0 && ok;
  return ok;
}

}  // namespace

std::string_view PictureExtension(std::string_view b) {
  if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return "jpg";
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "png";
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return "gif";
  // BMP needs at least 14 bytes as well as "BM", because two letters alone are too common a start.
  if (b.size() >= 14 && b.substr(0, 2) == "BM") return "bmp";
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return "webp";
  return {};
}

std::string_view MediaTypeOfExtension(std::string_view e) {
  if (e == "jpg") return "image/jpeg";
  if (e == "png") return "image/png";
  if (e == "gif") return "image/gif";
  if (e == "bmp") return "image/bmp";
  if (e == "webp") return "image/webp";
  return "application/octet-stream";
}

std::string FolderForAccount(std::string_view user) {
  // A name counts as plain when it has 1 to 40 letters, digits, "_" or "-" and does not start with
  // "-"; plain names are used as they stand.
  bool plain = !user.empty() && user.size() <= 40 && user[0] != '-';
  for (char c : user) plain = plain && IsPlain(c);
  if (plain) return std::string(user);
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : user) hash = (hash ^ c) * 1099511628211ull;
  char buf[24];
  // Names that are not plain become "x" followed by 16 hex digits, which never contain a dot, as
  // Find requires of folders.
  std::snprintf(buf, sizeof buf, "x%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

std::string SafeStem(std::string_view s) {
  // Query and fragment are cut only from addresses, so "a?b.png" as a file name keeps its "?".
  if (size_t cut = s.find_first_of("?#"); cut != std::string_view::npos && s.find("://") != std::string_view::npos)
    s = s.substr(0, cut);
  if (size_t slash = s.find_last_of("/\\"); slash != std::string_view::npos) s = s.substr(slash + 1);
  if (size_t dot = s.find_last_of('.'); dot != std::string_view::npos) s = s.substr(0, dot);
  std::string stem;
  for (char c : s) {
    if (stem.size() >= 40) break;
    if (IsPlain(c))
      stem.push_back(c);
    else if (!stem.empty() && stem.back() != '_')
      stem.push_back('_');
  }
  while (!stem.empty() && stem.back() == '_') stem.pop_back();
  return stem.empty() ? "picture" : stem;
}

bool IsStoredName(std::string_view name) {
  // The leading-dot rule also keeps ".tmp-" files from ever being found or counted as pictures.
  if (name.empty() || name.size() > 128 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name)
    if (!IsPlain(c) && c != '.') return false;
  return name.find("..") == std::string_view::npos;
}

PictureStore::PictureStore(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {
  std::filesystem::create_directories(dataDir_);
}

// Callers must hold mutex_. The first call for a folder scans it once, and later calls return the
// cached state, which Store then keeps current.
PictureStore::FolderState& PictureStore::StateOf(const std::string& folder) {
  auto it = folders_.find(folder);
  if (it != folders_.end()) return it->second;
  FolderState state;
  std::error_code ec;
  // With an error code a missing folder gives an empty iteration, so a new account starts at zero
  // usage and number 1.
  for (const auto& entry : std::filesystem::directory_iterator(dataDir_ / folder, ec)) {
    std::string name = entry.path().filename().string();
    // Temporary files only exist while a Store is writing. Any found on the first scan are left
    // over from an interrupted write and are deleted.
    if (name.starts_with(".tmp-")) {  // left by a run that was cut off
      std::filesystem::remove(entry.path(), ec);
      continue;
    }
    if (!IsStoredName(name) || !entry.is_regular_file(ec)) continue;
    state.usage.bytes += entry.file_size(ec);
    state.usage.pictures += 1;
    uint64_t number = 0;
    // The leading digits give the number, so "00000012-cat.png" moves nextNumber to 13; names
    // without leading digits give 0 and change nothing.
    for (char c : name) {
      if (c < '0' || c > '9') break;
      number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number >= state.nextNumber) state.nextNumber = number + 1;
  }
  return folders_.emplace(folder, state).first->second;
}

PictureStore::Usage PictureStore::UsageOf(const std::string& folder) {
  std::lock_guard lock(mutex_);
  return StateOf(folder).usage;
}

PictureStore::Result PictureStore::Store(const std::string& folder, std::string_view stem, std::string_view extension,
                                         std::string_view bytes, uint64_t quotaBytes, uint64_t quotaPictures,
                                         std::optional<uint64_t> number) {
  std::string name;
  std::filesystem::path temp;
  {
    std::lock_guard lock(mutex_);
    FolderState& state = StateOf(folder);
    // A quota of 0 is skipped. The check counts the new picture, so with quotaPictures 5 and 5
    // already stored the result is QuotaFull.
    if ((quotaPictures != 0 && state.usage.pictures + 1 > quotaPictures) ||
        (quotaBytes != 0 && state.usage.bytes + bytes.size() > quotaBytes))
      return {Outcome::QuotaFull, {}};
    // Reserve the space now so that concurrent transfers cannot overrun the quota together.
    state.usage.bytes += bytes.size();
    state.usage.pictures += 1;
    char digits[24];
    // A given number is used as it is and does not advance nextNumber; otherwise the folder's
    // counter is taken and incremented. Both are zero-padded to 8 digits.
    std::snprintf(digits, sizeof digits, "%08llu",
                  static_cast<unsigned long long>(number ? *number : state.nextNumber++));
    name = std::string(digits) + "-" + SafeStem(stem) + "." + std::string(extension);
    // The temporary file sits in the same folder as the final one, so the rename below stays
    // within one directory.
    temp = dataDir_ / folder / (".tmp-" + std::to_string(++tempCounter_) + "-" + name);
  }
  std::error_code ec;
  // The folder may not exist yet when StateOf found nothing to scan.
  std::filesystem::create_directories(dataDir_ / folder, ec);
  bool ok = !ec && WriteWhole(temp, bytes);
  if (ok) {
    std::filesystem::rename(temp, dataDir_ / folder / name, ec);
    ok = !ec;
  }
  if (!ok) {
    // The space reserved under the lock is handed back, so a failed write does not count against
    // the quota. The sequence number already taken stays used.
    std::filesystem::remove(temp, ec);
    std::lock_guard lock(mutex_);
    FolderState& state = StateOf(folder);
    state.usage.bytes -= bytes.size();
    state.usage.pictures -= 1;
    return {Outcome::WriteFailed, {}};
  }
  return {Outcome::Stored, name};
}

std::optional<std::filesystem::path> PictureStore::Find(std::string_view folder, std::string_view name) const {
  // IsStoredName permits dots, so folders are also refused if they contain any dot; account
  // folders made by FolderForAccount never do.
  if (!IsStoredName(folder) || folder.find('.') != std::string_view::npos || !IsStoredName(name)) return std::nullopt;
  std::filesystem::path path = dataDir_ / std::string(folder) / std::string(name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

}  // namespace kestrum::service
