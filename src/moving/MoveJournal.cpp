/*
 * Keeps, for one package on one service account, a line-per-move journal on disk and reads it back
 * to resume a move. Each line is a tab-separated payload followed by a tab and its CRC-32, so a
 * torn or damaged line is skipped on reading. Open names the file by a SHA-256 of the header line,
 * prunes stale journals and loads the entries of a file whose first line matches; Append opens the
 * file lazily through Ready, writes at a tracked end offset under mutex_ and then flushes under
 * syncMutex_.
 */
#include "moving/MoveJournal.h"

#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <system_error>

#include "platform/SystemFile.h"
#include "upgrader4/Sha256.h"

namespace kestrum {
namespace {

constexpr std::string_view kJournalPrefix = "movejournal_";
constexpr std::string_view kJournalExtension = ".txt";
constexpr std::string_view kFormat = "kestrum-move-journal\t1";
// As the backups name their copies and the packages they are copies of.
constexpr std::string_view kCopyPrefix = "bakcsv_";
constexpr std::string_view kCopyExtension = ".csv";
constexpr std::string_view kSourceSuffix = ".source";

// Escapes backslash, tab, newline and CR, so a value can never split a field or a line: a tab
// inside a key becomes a backslash followed by "t".
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reverses Escaped; an unknown escape yields the character itself, and a backslash at the very end
// is kept as it stands.
std::string Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

std::string Checksum(std::string_view payload) {
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size()));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFUL));
  return hex;
}

// The checksum follows the last tab, so the payload may hold tabs of its own as field separators.
std::string Line(std::string_view payload) {
  return std::string(payload) + "\t" + Checksum(payload) + "\n";
}

// The whole lines whose checksum holds; a torn or damaged one is skipped.
std::vector<std::string> GoodLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Only pieces ended by "\n" are read: an unterminated last piece, as an interrupted write
  // leaves, is never returned.
  for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    const std::string_view line(text.data() + start, end - start);
    const size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos || line.substr(tab + 1) != Checksum(line.substr(0, tab))) continue;
    lines.emplace_back(line.substr(0, tab));
  }
  return lines;
}

std::vector<std::string_view> Fields(std::string_view payload) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = payload.find('\t', start);
    fields.push_back(payload.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// kFormat holds a tab itself, so the header's fields are the format name, its version, the
// package, service, account and sites; the package is field 2.
std::string HeaderPayload(const std::string& package, const JournalPlace& place, const std::string& sites) {
  return std::string(kFormat) + "\t" + Escaped(package) + "\t" + Escaped(place.service) + "\t" +
         Escaped(place.account) + "\t" + Escaped(sites);
}

// The package a journal's first line names; nullopt when it has none.
std::optional<std::string> PackageOf(const std::filesystem::path& journal) {
  std::ifstream in(journal, std::ios::binary);
  std::string first;
  if (!std::getline(in, first)) return std::nullopt;
  const std::vector<std::string> lines = GoodLines(first + "\n");
  if (lines.empty() || !lines[0].starts_with(std::string(kFormat) + "\t")) return std::nullopt;
  const std::vector<std::string_view> fields = Fields(lines[0]);
  if (fields.size() < 3) return std::nullopt;
  return Unescaped(fields[2]);
}

bool NamedLike(const std::string& name, std::string_view prefix, std::string_view extension) {
  return name.size() > prefix.size() + extension.size() && name.starts_with(prefix) && name.ends_with(extension);
}

}  // namespace

// A backup copy counts for a package when its ".source" file holds that package's path exactly. A
// journal survives only if some copy of its package was written no later than the journal's own
// last write; every other journal, including one whose first line cannot be read, is deleted.
void MoveJournal::Prune(const std::filesystem::path& folder) {
  std::error_code ec;
  std::map<std::string, std::vector<std::filesystem::file_time_type>> copies;  // by package
  std::vector<std::filesystem::path> journals;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (NamedLike(name, kJournalPrefix, kJournalExtension)) {
      journals.push_back(entry.path());
    } else if (NamedLike(name, kCopyPrefix, kCopyExtension)) {
      const std::string source = ReadWhole(std::filesystem::path(entry.path()) += kSourceSuffix);
      const auto written = std::filesystem::last_write_time(entry.path(), ec);
      if (!ec && !source.empty()) copies[source].push_back(written);
    }
  }
  for (const auto& journal : journals) {
    const auto lastLine = std::filesystem::last_write_time(journal, ec);
    if (ec) continue;
    bool keep = false;
    if (const std::optional<std::string> package = PackageOf(journal))
      for (const auto& written : copies[*package]) keep = keep || written <= lastLine;
    if (!keep) std::filesystem::remove(journal, ec);
  }
}

std::unique_ptr<MoveJournal> MoveJournal::Open(const JournalPlace& place, const std::string& package,
                                               const std::string& sites) {
  std::error_code ec;
  const std::filesystem::path csv = std::filesystem::absolute(platform::PathFromUtf8(package), ec).lexically_normal();
  if (ec) return nullptr;
  // Named as the backups name the package they copy.
  const std::string source = csv.string();
  // Runs before this journal is read, so this package's own journal may be deleted here; Open then
  // finds no lines and starts empty.
  Prune(place.folder);

  std::unique_ptr<MoveJournal> journal(new MoveJournal());
  journal->header_ = HeaderPayload(source, place, sites);
  // The same package, service, account and sites always give the same 16-hex-digit name, so a
  // restarted move finds its journal again.
  const std::string name = replacement::Sha256Hex(journal->header_).substr(0, 16);
  journal->file_ = place.folder / (std::string(kJournalPrefix) + name + std::string(kJournalExtension));

  const std::vector<std::string> lines = GoodLines(ReadWhole(journal->file_));
  // Another key behind the same name (never expected) is not ours to read.
  if (lines.empty() || lines[0] != journal->header_) return journal;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> fields = Fields(lines[i]);
    // A move line has four fields: "m", the row, the escaped key, and "=" with the new address or
    // "-" for none; "m\t12\tk7\t-" gives row 12, key "k7" and no address.
    if (fields.size() != 4 || fields[0] != "m" || fields[3].empty()) continue;
    JournalEntry entry;
    std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), entry.row);
    entry.key = Unescaped(fields[2]);
    if (fields[3][0] == '=') entry.newAddress = Unescaped(fields[3].substr(1));
    journal->entries_.push_back(std::move(entry));
  }
  return journal;
}

MoveJournal::~MoveJournal() {
  if (fd_ >= 0) platform::CloseFile(fd_);
}

// failed_ is set before the attempt and cleared once the file is open and regular, so an open that
// fails is not tried again on later calls.
bool MoveJournal::Ready() {
  if (fd_ >= 0) return true;
  if (failed_) return false;
  failed_ = true;
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // Only a file that starts with this journal's own first line is added to.
  const std::vector<std::string> lines = GoodLines(ReadWhole(file_));
  // A file with a different or unreadable first line is deleted, so the journal starts over with
  // its own header.
  if ((lines.empty() || lines[0] != header_) && std::filesystem::exists(file_, ec)) platform::RemoveFileName(file_);
  fd_ = platform::OpenFile(file_, platform::kOpenReadWrite | platform::kOpenCreate | platform::kOpenNoFollow, 0600);
  if (fd_ < 0) return false;
  platform::FileStatus status;
  if (platform::StatFile(fd_, status) != 0 || !status.regular) return false;
  end_ = status.size;
  failed_ = false;
  std::string start;
  if (end_ == 0) {
    start = Line(header_);
  } else {
    char last = '\n';
    // A file ending mid-line gets a newline first, so the torn line stays alone and fails its
    // checksum instead of merging with the next entry.
    if (platform::ReadFileAt(fd_, &last, 1, end_ - 1) == 1 && last != '\n') start = "\n";  // ends a torn line
  }
  if (start.empty()) return true;
  if (platform::WriteFileAt(fd_, start.data(), start.size(), end_) != static_cast<int64_t>(start.size())) {
    failed_ = true;
    return false;
  }
  end_ += start.size();
  return true;
}

void MoveJournal::Append(const JournalEntry& entry) {
  const std::string line = Line("m\t" + std::to_string(entry.row) + "\t" + Escaped(entry.key) + "\t" +
                                (entry.newAddress ? "=" + Escaped(*entry.newAddress) : std::string("-")));
  // mine is this line's number in write order; the flush below compares it with synced_.
  uint64_t mine = 0;
  {
    std::lock_guard lock(mutex_);
    if (!Ready()) return;
    const int64_t wrote = platform::WriteFileAt(fd_, line.data(), line.size(), end_);
    if (wrote != static_cast<int64_t>(line.size())) {
      failed_ = true;  // a part written is a torn line, skipped when read; the descriptor stays for the flushes
      return;
    }
    end_ += line.size();
    mine = ++written_;
  }
  int fd = -1;
  // On the disk before the picture counts as moved. Jobs flush together: one
  // flush covers every line written before it, so they need not queue one by one.
  std::lock_guard lock(syncMutex_);
  if (synced_ >= mine) return;
  uint64_t covered = 0;
  {
    std::lock_guard written(mutex_);
    covered = written_;
    fd = fd_;
  }
  if (fd < 0) return;
  platform::SyncFile(fd);
  synced_ = covered;
}

// Takes syncMutex_ before mutex_, the order Append's flush uses, so no flush runs on a descriptor
// being closed; afterwards fd_ is -1 and failed_ is set, so Ready refuses and later Appends write
// nothing.
void MoveJournal::Remove() {
  std::lock_guard syncing(syncMutex_);
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) platform::CloseFile(fd_);
  fd_ = -1;
  failed_ = true;
  entries_.clear();
  std::error_code ec;
  if (std::filesystem::exists(file_, ec)) platform::RemoveFileName(file_);
}

}  // namespace kestrum
