/*
 * Takes an install's upgrade lock in one session, then tries to take it from a second
 * XDG_RUNTIME_DIR under several spellings of the same folder and of another folder. Each attempt
 * on the same install must report busy and return a negative handle, while the other install must
 * be free. After the held lock is released, the install locks again with busy cleared. Spellings
 * the system cannot produce carry an empty path and are reported on stdout instead of checked.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "Links.h"
#include "TestSupport.h"
#include "upgrader4/Replacement.h"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

// The upgrade lock of an install is met by a start from another session
// (another XDG_RUNTIME_DIR: su, sudo, a second login) and through every
// spelling of the install folder's path.
TEST(UpgradeLock, MetWhateverTheSessionOrSpelling) {
  test::TempDir dir;
  const fs::path install = dir / "Kestrum Mover";
  fs::create_directories(install);
  fs::create_directories(dir / "other install");
  fs::create_directory(dir / "run1");
  fs::create_directory(dir / "run2");

  struct Case {
    const char* name;
    fs::path folder;  // empty: this system cannot make it
    bool busy;
  };
  std::vector<Case> cases = {
      {"the same path", install, true},
      {"a roundabout name", dir / "run1" / ".." / "Kestrum Mover", true},
      {"another install", dir / "other install", false},
  };
  test::Links links;
  links.Make(install, dir / "linked");
  cases.push_back({"a link to the folder", dir / "linked", true});
#ifdef _WIN32
  wchar_t shortName[MAX_PATH] = {};
  // GetShortPathNameW returns 0 on failure and MAX_PATH or more when the buffer is too small. Only
  // a short name that exists and differs from the long one becomes a case.
  const DWORD n = ::GetShortPathNameW(install.c_str(), shortName, MAX_PATH);
  cases.push_back({"the short name",
                   n > 0 && n < MAX_PATH && fs::path(shortName) != install ? fs::path(shortName) : fs::path(), true});
  std::wstring upper = install.wstring();
  // Upper-casing every character gives a spelling that differs from the install's only in case.
  for (auto& c : upper) c = static_cast<wchar_t>(::towupper(c));
  cases.push_back({"other case", upper, true});
#endif

  int held = -1;
  {
    // The holder's variable is scoped to this block, so the lock is taken under run1 and every
    // later attempt runs under run2.
    const test::ScopedEnv session("XDG_RUNTIME_DIR", (dir / "run1").string());
    held = replacement::LockUpgrade(install.string(), false, nullptr);
    ASSERT_GE(held, 0);
  }
  const test::ScopedEnv session("XDG_RUNTIME_DIR", (dir / "run2").string());
  for (const auto& c : cases) {
    if (c.folder.empty()) {
      std::cout << "not on this system: " << c.name << "\n";
      continue;
    }
    bool busy = false;
    const int lock = replacement::LockUpgrade(c.folder.string(), false, &busy);
    EXPECT_EQ(busy, c.busy) << c.name << ": " << c.folder;
    // A busy report and a negative handle must agree. UnlockUpgrade is called for each result, the
    // negative ones included.
    EXPECT_EQ(lock < 0, c.busy) << c.name;
    replacement::UnlockUpgrade(lock);
  }
  replacement::UnlockUpgrade(held);
  // busy starts true, so the check proves LockUpgrade clears it when the lock is free again.
  bool busy = true;
  const int again = replacement::LockUpgrade(install.string(), false, &busy);
  EXPECT_GE(again, 0);
  EXPECT_FALSE(busy);
  replacement::UnlockUpgrade(again);
}

}  // namespace
}  // namespace kestrum
