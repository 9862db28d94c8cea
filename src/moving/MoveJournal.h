#pragma once
// The journal of a package's unfinished move: which pictures it has moved
// and to which new addresses, so that a move cut short (a stop, Ctrl-C, a
// crash, a killed machine) is taken up again without sending them twice.
//
// One file per package, service address, account and album choice, in the
// folder of the backups (never beside the package, so it cannot end up in an
// exported archive). Each line is written whole with one append and flushed
// to the disk before its picture counts as moved, and carries a checksum: a
// kill loses at most the pictures in flight, and a line a power cut tore is
// known and skipped. Appending keeps
// each transfer's cost the same however long the move; replacing the file
// at every picture would rewrite it thousands of times.
//
// The journal goes when the move completes. Otherwise it goes with the
// backups: once no backup copy of its package is older than its last line,
// the copies of its time have been pruned, and so is it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

// Where a move keeps its journal, and whose move it is.
struct JournalPlace {
  std::filesystem::path folder;  // the backups' folder
  std::string service;           // the service's base address
  std::string account;           // the user name, as the caller has it
};

struct JournalEntry {
  std::string key;                        // the picture, as the ledger knows it
  std::optional<std::string> newAddress;  // none: the service returned none
  int row = 0;                            // grid row of the item whose transfer it was
};

class MoveJournal {
 public:
  // The journal of this package (its path, UTF-8) and album choice, with what
  // it holds; nothing is written until the first Append. Stale journals of
  // the folder are pruned first. nullopt only when the folder cannot be read.
  static std::unique_ptr<MoveJournal> Open(const JournalPlace& place, const std::string& package,
                                           const std::string& sites);
  ~MoveJournal();
  MoveJournal(const MoveJournal&) = delete;
  MoveJournal& operator=(const MoveJournal&) = delete;

  const std::vector<JournalEntry>& Entries() const { return entries_; }
  const std::filesystem::path& File() const { return file_; }

  // One whole line, on the disk before it returns. A journal that cannot be
  // written only costs a later resume its transfers: the move goes on.
  void Append(const JournalEntry& entry);
  // The move has completed: nothing is left to take up.
  void Remove();

  // Removes the journals in the folder whose package has no backup copy
  // left that is older than the journal's last line.
  static void Prune(const std::filesystem::path& folder);

 private:
  MoveJournal() = default;
  bool Ready();  // opens or creates the file for appending; mutex_ held

  std::filesystem::path file_;
  std::string header_;
  std::vector<JournalEntry> entries_;
  std::mutex mutex_;  // the file, its end and the lines written
  int fd_ = -1;
  bool failed_ = false;
  uint64_t end_ = 0;
  uint64_t written_ = 0;  // lines written so far
  std::mutex syncMutex_;  // held while flushing; taken before mutex_
  uint64_t synced_ = 0;   // lines known to be on the disk
};

}  // namespace kestrum
