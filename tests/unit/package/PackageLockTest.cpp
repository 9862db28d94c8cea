#include <gtest/gtest.h>

#include "TestSupport.h"
#include "package/PackageLock.h"

namespace kestrum {
namespace {

// One move or repair per package: another name of the same file is the same
// package, another package is not.
TEST(PackageLock, OneHolderPerPackage) {
  test::TempDir dir;
  const test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
  std::filesystem::create_directory(dir / "run");
  test::WriteFile(dir / "a.csv", "a");
  test::WriteFile(dir / "b.csv", "b");
  // Wine makes no symbolic links: there the link case is left out.
  std::error_code noLinks;
  std::filesystem::create_symlink(dir / "a.csv", dir / "link.csv", noLinks);

  std::optional<PackageLock> held = PackageLock::Try(dir / "a.csv");
  ASSERT_TRUE(held);
  struct Case {
    const char* name;
    std::filesystem::path path;
    bool refused;
  };
  const Case cases[] = {
      {"the same path", dir / "a.csv", true},
      {"a link to it", dir / "link.csv", true},
      {"a roundabout name", dir / "run" / ".." / "a.csv", true},
      {"another package", dir / "b.csv", false},
  };
  for (const auto& c : cases) {
    if (noLinks && c.path == dir / "link.csv") continue;
    EXPECT_EQ(!PackageLock::Try(c.path), c.refused) << c.name;
  }
  held.reset();
  EXPECT_TRUE(PackageLock::Try(dir / "a.csv"));
}

}  // namespace
}  // namespace kestrum
