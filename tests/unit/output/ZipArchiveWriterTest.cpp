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

// A read that fails half-way through the archive, with workers still busy
// ahead of it: the error's text comes out, the workers stop, and neither a
// broken archive nor a temporary file is left.
TEST(ZipArchiveWriter, FailureHalfWayLeavesTheOldArchive) {
  TempDir dir;
  WriteFile(dir / "out.zip", "earlier file");
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "f" + std::to_string(i);
    WriteFile(dir / name, std::string(60000, static_cast<char>('a' + i % 20)));
    // The listing says f17 is longer than it has become.
    entries.push_back({name, false, dir / name, i == 17 ? 90000u : 60000u, 0});
  }
  try {
    WriteZipArchive(entries, dir / "out.zip", true, nullptr, {6, 2, 16384, 3});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("f17\" got shorter"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(dir / "out.zip"), "earlier file");
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
}

}  // namespace
}  // namespace kestrum
