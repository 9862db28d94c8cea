#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TestSupport.h"
#include "output/ZipArchiveWriter.h"

namespace kestrum {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Asks to stop at its n-th question; -1 never.
class StopAt : public ExportProgress {
 public:
  explicit StopAt(int n) : n_(n) {}
  void FilePercentDone(int) override {}
  void TotalPercentDone(int) override {}
  bool StopRequested() override { return ++asked_ == n_; }

 private:
  int n_;
  int asked_ = 0;
};

// A read that fails half-way through the archive, or a stop (before the
// first piece, half-way with workers still busy ahead, with the archive
// written but not yet in place): the reason comes out, the workers stop, and
// neither a broken archive nor a temporary file is left.
TEST(ZipArchiveWriter, FailureOrStopHalfWayLeavesTheOldArchive) {
  struct Case {
    const char* name;
    bool shrink;  // the listing says f17 is longer than it has become
    int stopAt;   // 30 files of 4 pieces: 1 before writing, 2..121 per piece, 122 before the rename
    const char* expected;
  };
  const Case cases[] = {
      {"a file got shorter", true, -1, "f17\" got shorter"},
      {"stopped before the first piece", false, 1, "stopped"},
      {"stopped half-way", false, 60, "stopped"},
      {"stopped with the archive written", false, 122, "stopped"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "out.zip", "earlier file");
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < 30; ++i) {
      const std::string name = "f" + std::to_string(i);
      WriteFile(dir / name, std::string(60000, static_cast<char>('a' + i % 20)));
      entries.push_back({name, false, dir / name, c.shrink && i == 17 ? 90000u : 60000u, 0});
    }
    StopAt progress(c.stopAt);
    try {
      WriteZipArchive(entries, dir / "out.zip", true, &progress, {6, 2, 16384, 3});
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(dynamic_cast<const ExportStopped*>(&e) != nullptr, c.stopAt > 0) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_EQ(ReadFile(dir / "out.zip"), "earlier file") << c.name;
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 31u) << c.name << ": something was left beside the archive";
  }
}

// Whatever another system's unzip would put outside the folder it unpacks
// into is refused before anything is written.
TEST(ZipArchiveWriter, RefusesNamesThatAreAPath) {
  struct Case {
    const char* name;
    bool portable;
  };
  const Case cases[] = {
      {"shop/a.jpg", true},   {"...", true},          {"shop/..a/b", true},    {"C/x", true},      {"", false},
      {"/etc/passwd", false}, {"../x", false},        {"shop/../../x", false}, {"shop/..", false}, {"./x", false},
      {"a//b", false},        {"shop\\a.jpg", false}, {"..\\x.jpg", false},    {"C:x.jpg", false}, {"c:/x", false},
  };
  TempDir dir;
  WriteFile(dir / "f", "data");
  for (const auto& c : cases) {
    EXPECT_EQ(IsPortableEntryName(c.name), c.portable) << c.name;
    if (c.portable) continue;
    EXPECT_THROW(WriteZipArchive({{c.name, false, dir / "f", 4, 0}}, dir / "out.zip", true), std::runtime_error)
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.zip")) << c.name;
  }
}

}  // namespace
}  // namespace kestrum
