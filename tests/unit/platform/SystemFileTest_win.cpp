// The file calls where Windows differs from Linux: files other programs hold
// open, and folders that can be entered but not written.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "platform/AtomicFile.h"
#include "platform/FailureText.h"
#include "platform/SystemFile.h"

namespace kestrum::platform {
namespace {

// Start of the message expected when another program holds the file; both checks test it as a
// prefix with rfind(..., 0).
constexpr const char* kHeldOpen = "文件正被其他程序打开（例如 Excel 或 WPS），请关闭后再试。";

// The file open in another program, with that program's sharing.
class Holder {
 public:
  // Opens the existing file read-write with the given share mode, acting as another program's open
  // handle; h_ is INVALID_HANDLE_VALUE if the open fails.
  Holder(const std::filesystem::path& file, DWORD sharing)
      : h_(::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Holder() { LetGo(); }
  bool Holds() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes the handle at most once: h_ is reset, so the destructor's call after an explicit LetGo
  // does nothing.
  void LetGo() {
    if (Holds()) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

// True when the folder holds exactly one entry, so no temporary or backup file was left beside the
// package.
bool OnlyThePackageIsLeft(const test::TempDir& dir) {
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  return entries == 1;
}

TEST(HeldOpenFile, ASpreadsheetsHoldIsToldAndTheFileStaysAsItWas) {
  struct Case {
    const char* holder;
    DWORD sharing;
    bool blocks;
  };
  // Holders that do not share delete access block the replacement; the third one shares delete as
  // well, so nothing blocks.
  const Case cases[] = {
      {"a spreadsheet, shared for reading", FILE_SHARE_READ, true},
      {"a spreadsheet, shared for reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"an editor that shares everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    test::TempDir dir;
    const auto package = dir / "店铺.csv";
    test::WriteFile(package, "before");
    Holder holder(package, c.sharing);
    ASSERT_TRUE(holder.Holds());

    // ReplaceProblem gives the message text and CheckReplaceable a nonzero code, and both must
    // agree with blocks.
    const auto problem = ReplaceProblem(package);
    EXPECT_EQ(problem.has_value(), c.blocks);
    EXPECT_EQ(CheckReplaceable(package) != 0, c.blocks);
    if (!c.blocks) continue;
    EXPECT_EQ(problem->rfind(kHeldOpen, 0), 0u) << *problem;

    try {
      // The holder still has the file, so the atomic write fails as HeldOpen and the old content
      // stays.
      WriteFileAtomically(package, {"after"});
      ADD_FAILURE() << "replaced";
    } catch (const FailureError& e) {
      EXPECT_EQ(e.kind(), FailureKind::HeldOpen);
      EXPECT_EQ(std::string(e.what()).rfind(kHeldOpen, 0), 0u) << e.what();
    }
    holder.LetGo();
    EXPECT_EQ(test::ReadFile(package), "before");
    EXPECT_TRUE(OnlyThePackageIsLeft(dir));
  }
  test::TempDir dir;
  // A file that does not exist blocks nothing: code 0 and no message.
  EXPECT_EQ(CheckReplaceable(dir / "missing.csv"), 0);
  EXPECT_FALSE(ReplaceProblem(dir / "missing.csv"));
}

TEST(HeldOpenFile, AHoldLetGoWithinAMomentIsWaitedFor) {
  test::TempDir dir;
  const auto package = dir / "shop.csv";
  test::WriteFile(package, "before");
  Holder scanner(package, FILE_SHARE_READ);
  ASSERT_TRUE(scanner.Holds());
  // Releases the hold after 300 ms on another thread; the write must wait for it and succeed
  // rather than fail at once.
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    scanner.LetGo();
  });
  EXPECT_NO_THROW(WriteFileAtomically(package, {"after"}));
  letGo.join();
  EXPECT_EQ(test::ReadFile(package), "after");
  EXPECT_TRUE(OnlyThePackageIsLeft(dir));
}

// The program's folder is where backups go only when a file can be made
// there; a folder that exists is not enough.
TEST(ChangeableFolder, IsDecidedByMakingAFileThere) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "flagged");
  ::SetFileAttributesW((dir / "flagged").c_str(), FILE_ATTRIBUTE_READONLY);  // Windows ignores it on folders
  test::WriteFile(dir / "file", "x");
  struct Case {
    const char* name;
    std::filesystem::path path;
    bool changeable;
  };
  // A read-only flag on a folder, and a path that is a file, both still count as changeable; only
  // the missing folder does not.
  const Case cases[] = {
      {"a folder of the user's", dir.path(), true},
      {"a folder flagged read-only", dir / "flagged", true},
      {"a file of the user's", dir / "file", true},
      {"a folder that does not exist", dir / "missing", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CanChange(c.path), c.changeable) << c.name;
  ::SetFileAttributesW((dir / "flagged").c_str(), FILE_ATTRIBUTE_NORMAL);
  // The probe file CanChange makes is removed again: the flagged folder is empty and dir holds
  // only "flagged" and "file".
  EXPECT_TRUE(std::filesystem::is_empty(dir / "flagged"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  // Under Wine, a folder of the machine where not even root makes a file.
  const std::filesystem::path closed = L"Z:\\proc\\self";
  // The path exists only under Wine, so elsewhere the rest of the test is skipped.
  if (!std::filesystem::is_directory(closed)) GTEST_SKIP() << "not under Wine";
  EXPECT_FALSE(CanChange(closed));
}

}  // namespace
}  // namespace kestrum::platform
