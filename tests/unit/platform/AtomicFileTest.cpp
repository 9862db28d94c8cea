// A commit that must never replace another file (a backup copy) takes only a
// free name, leaves a taken one as it was, and leaves no temporary behind.

#include <gtest/gtest.h>

#include <stdexcept>

#include "TestSupport.h"
#include "platform/AtomicFile.h"
#include "platform/FailureText.h"

namespace kestrum {
namespace {

size_t Entries(const std::filesystem::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(AtomicFileWriter, NoReplaceCommitTakesOnlyAFreeName) {
  test::TempDir dir;
  test::WriteFile(dir / "a.csv", "old");
  {
    platform::AtomicFileWriter writer(dir / "a.csv");
    writer.Write("new");
    EXPECT_EQ(test::ReadFile(writer.TemporaryPath()), "new");  // to compare with copies before it is placed
    EXPECT_FALSE(writer.CommitNoReplace(dir / "a.csv"));
    EXPECT_EQ(test::ReadFile(dir / "a.csv"), "old");
    EXPECT_TRUE(writer.CommitNoReplace(dir / "a_2.csv"));
    EXPECT_THROW(writer.Commit(), std::logic_error);
  }
  EXPECT_EQ(test::ReadFile(dir / "a_2.csv"), "new");
  EXPECT_EQ(Entries(dir.path()), 2u);

  // Any other failure than a taken name throws, naming that name.
  {
    platform::AtomicFileWriter writer(dir / "b.csv");
    writer.Write("b");
    try {
      writer.CommitNoReplace(dir / "missing" / "b.csv");
      ADD_FAILURE() << "committed";
    } catch (const platform::FailureError& e) {
      EXPECT_EQ(e.kind(), platform::FailureKind::CannotCreateFile);
      EXPECT_NE(std::string(e.what()).find("b.csv"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Entries(dir.path()), 2u);
}

}  // namespace
}  // namespace kestrum
