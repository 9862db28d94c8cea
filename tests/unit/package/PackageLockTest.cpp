#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <optional>
#include <vector>

#include "Links.h"
#include "TestSupport.h"
#include "package/PackageLock.h"
#include "platform/AtomicFile.h"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The 8.3 name Windows (and Wine) gives a long name; empty where it has none.
fs::path ShortName(const fs::path& path) {
  wchar_t out[MAX_PATH] = {};
  const DWORD n = ::GetShortPathNameW(path.c_str(), out, MAX_PATH);
  return n > 0 && n < MAX_PATH && fs::path(out) != path ? fs::path(out) : fs::path();
}

fs::path OtherCase(const fs::path& path) {
  std::wstring text = path.wstring();
  for (auto& c : text) c = c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
  return text;
}
#endif

// One move or repair per package, whatever the session that starts it and
// however it spells the package's path; another package is not the same.
TEST(PackageLock, OneHolderPerPackageWhateverTheSessionOrSpelling) {
  test::TempDir dir;
  fs::create_directories(dir / "shop folder");
  const fs::path package = dir / "shop folder" / "summer package.csv";
  test::WriteFile(package, "a");
  test::WriteFile(dir / "shop folder" / "b.csv", "b");
  fs::create_directory(dir / "run1");
  fs::create_directory(dir / "run2");

  struct Case {
    const char* name;
    fs::path path;  // empty: this system cannot make it
    bool refused;
  };
  std::vector<Case> cases = {
      {"the same path", package, true},
      {"a roundabout name", dir / "run1" / ".." / "shop folder" / "summer package.csv", true},
      {"another package", dir / "shop folder" / "b.csv", false},
  };
  test::Links links;
  links.Make(package, dir / "link.csv");
  cases.push_back({"a link to the package", dir / "link.csv", true});
  // Links to folders are what Windows users meet.
  links.Make(dir / "shop folder", dir / "linked");
  cases.push_back({"a link to its folder", dir / "linked" / "summer package.csv", true});
#ifdef _WIN32
  cases.push_back({"other case", OtherCase(package), true});
  cases.push_back({"the short name", ShortName(package), true});
  cases.push_back({"the short name of its folder", ShortName(dir / "shop folder") / "summer package.csv", true});
#endif

  std::optional<PackageLock> held;
  {
    const test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run1").string());
    held = PackageLock::Try(package);
    ASSERT_TRUE(held);
  }
  // A save puts a new file in the package's place; the lock stays.
  platform::WriteFileAtomically(package, {"saved"});
  const test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run2").string());
  for (const auto& c : cases) {
    if (c.path.empty() || c.path == "summer package.csv") {
      std::cout << "not on this system: " << c.name << "\n";
      continue;
    }
    EXPECT_EQ(!PackageLock::Try(c.path), c.refused) << c.name << ": " << c.path;
  }
  held.reset();
  EXPECT_TRUE(PackageLock::Try(package));
  // Nothing is left beside the package.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "shop folder"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b.csv", "summer package.csv"}));
}

}  // namespace
}  // namespace kestrum
