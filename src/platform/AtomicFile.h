#pragma once
// Replacing user data in place: the new content goes to a temporary file in
// the same folder, is flushed to disk and then renamed over the target, so a
// crash or a full disk never leaves a half-written file behind.

#include <filesystem>
#include <initializer_list>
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

 private:
  [[noreturn]] void Fail(int err);

  std::filesystem::path target_;
  std::string temp_;
  int fd_ = -1;
};

void WriteFileAtomically(const std::filesystem::path& target, std::initializer_list<std::string_view> parts);

}  // namespace kestrum::platform
