#pragma once
// Replacing user data in place: the new content goes to a temporary file in
// the same folder, is flushed to disk and then renamed over the target, so a
// crash or a full disk never leaves a half-written file behind.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::platform {

// Errors throw std::runtime_error with the system's reason; until Commit()
// succeeds the target is untouched, and a writer destroyed without Commit()
// removes its temporary file.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path target);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view data);
  void Commit();
  // Puts the file in place as `name` (in the target's folder) only when no
  // file of that name exists: false then, and the writer is ready for
  // another name. Other errors throw as Commit() does.
  bool CommitNoReplace(const std::filesystem::path& name);
  // Where the content written so far can be read before it is committed.
  std::filesystem::path TemporaryPath() const;

 private:
  void Seal();
  [[noreturn]] void Fail(int err);
  [[noreturn]] void Fail(int err, const std::filesystem::path& about);

  std::filesystem::path target_;
  std::string temp_;
  int fd_ = -1;
};

// Why the target could not be replaced now (its folder cannot be written, a
// full disk), found by starting and dropping a writer; nullopt when it can.
std::optional<std::string> ReplaceProblem(const std::filesystem::path& target);

void WriteFileAtomically(const std::filesystem::path& target, std::initializer_list<std::string_view> parts);

// A fresh, empty temporary file beside the target for writers that need the
// file itself (a library that writes by name), named and cleaned up as the
// writer above does: first the temporaries of writers that are gone are
// removed, including the files a library derives from one ("<ours>.XXXXXX").
// The caller closes the descriptor and removes the file unless it renames it.
// Throws std::runtime_error naming the target and the reason.
struct TemporaryFile {
  std::filesystem::path path;
  int fd = -1;
};
TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target);

// A name that only our temporary files carry: never the user's data.
bool IsTemporaryName(std::string_view fileName);

// Removes every temporary file in the folder whose writer is gone, whatever
// its target: a writer clears only its own target's, and a target named by
// the moment it was made (a backup copy) is never written again.
void RemoveStaleTemporariesIn(const std::filesystem::path& folder);

}  // namespace kestrum::platform
