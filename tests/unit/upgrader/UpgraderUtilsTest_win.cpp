// The upgrader's Windows side: the folder macros, attributes and times
// through the wide calls, a worker's thread priority, and a download written
// over a hidden read-only file. Runs under Wine in CI.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "Links.h"
#include "TestSupport.h"
#include "platform/LoopDispatcher.h"
#include "platform/Win32NameClashes.h"
#include "upgrader/HttpDownloader.h"
#include "upgrader/UpgraderMessages.h"
#include "upgrader/UpgraderUtils.h"
#include "upgrader/WorkerThread.h"

namespace kestrum::upgrader {
namespace {

namespace fs = std::filesystem;

using test::PathOfUtf8;
using test::Utf8Path;

std::string Known(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  EXPECT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)));
  const std::string folder = Utf8Path(path ? fs::path(path) : fs::path()) + "/";
  ::CoTaskMemFree(path);
  return folder;
}

TEST(UpgraderUtilsWindows, FolderMacrosAreTheKnownFoldersWithEverySeparatorMapped) {
  const std::string windows = Known(FOLDERID_Windows);
  const struct {
    const char* macro;
    std::string folder;
  } cases[] = {
      {"%DESKTOP%", Known(FOLDERID_Desktop)},
      {"%mydocuments%", Known(FOLDERID_Documents)},
      {"%MyPictures%", Known(FOLDERID_Pictures)},
      {"%APPDATA%", Known(FOLDERID_RoamingAppData)},
      {"%PROGRAMFILES%", Known(FOLDERID_ProgramFiles)},
      {"%WINDOWS%", windows},
      {"%SYSTEM%", Known(FOLDERID_System)},
      {"%HELP%", windows + "HELP/"},
  };
  for (const auto& c : cases) {
    // Entries are written with backslashes; the result has none.
    const std::string expanded = ExpandPathMacros(std::string(c.macro) + "\\Kestrum\\升级.txt", false);
    EXPECT_EQ(expanded, c.folder + "Kestrum/升级.txt") << c.macro;
    EXPECT_EQ(expanded.find('\\'), std::string::npos) << c.macro;
    // A macro's folder is an absolute place an entry may go below.
    const LocalTarget target = ResolveLocalPath(std::string(c.macro) + "\\Kestrum\\f.txt", AppFolder(), false);
    EXPECT_EQ(target.path, c.folder + "Kestrum/f.txt") << c.macro << ": " << target.refusal;
  }
  EXPECT_EQ(ExpandPathMacros("sub\\f.txt", true), AppFolder() + "sub/f.txt");
  EXPECT_EQ(ExpandPathMacros("C:\\x\\f.txt", true), "C:/x/f.txt");
  EXPECT_NE(ResolveLocalPath("C:\\x\\f.txt", AppFolder(), false).refusal, "");
  // The program itself, as the system names it.
  EXPECT_EQ(ExeName(), AppFolder() + "kestrum_unit_tests.exe");
  EXPECT_EQ(ExeName().find('\\'), std::string::npos);
}

TEST(UpgraderUtilsWindows, AttributesAndTimesThroughAChineseName) {
  const test::TempDir dir;
  const std::string file = Utf8Path(dir.path() / u8"更新.uTMP");
  test::WriteFile(PathOfUtf8(file), "12345");
  // The sets Wine keeps too (it drops "temporary" and always adds "archive").
  for (const TauFileAttributes set : {atrArchive | atrHidden, atrArchive | atrReadOnly, atrArchive | atrSystem,
                                      atrArchive | atrHidden | atrReadOnly, +atrArchive}) {
    ASSERT_TRUE(SetFileAttributes(file, set)) << set;
    EXPECT_EQ(GetFileAttributes(file), set);
    EXPECT_EQ(::GetFileAttributesW(PathOfUtf8(file).c_str()), set);
  }
  EXPECT_EQ(FileSize(file), 5);
  EXPECT_EQ(FileSize(file + "-missing"), -1);

  // Wine keeps no creation time of its own; the last write is what is read back.
  const TDateTime written = EncodeDateTime(2026, 11, 30, 8, 15, 42);
  ASSERT_TRUE(SetFileTimes(file, -1, -1, written));
  EXPECT_DOUBLE_EQ(FileWriteTime(file), written);
}

// An update's file never lands through a link below its folder: a link to a
// folder (a reparse point here) or to a file (under Wine seen only through
// its final path), absolute or relative. A plain name lands.
TEST(UpgraderUtilsWindows, FileEntryTargetsNeverGoThroughALink) {
  const test::TempDir dir;
  fs::create_directories(dir / "app");
  fs::create_directories(dir / "outside");
  test::WriteFile(dir / "outside" / "f", "the seller's");
  test::Links links;
  links.Make(dir / "outside", dir / "app" / "folder");
  links.Make("../outside", dir / "app" / "relative folder");
  links.Make(dir / "outside" / "f", dir / "app" / "file.txt");
  links.Make("../outside/f", dir / "app" / "relative.txt");
  const std::string app = Utf8Path(dir / "app") + "/";
  const struct {
    const char* local;
    bool lands;
  } cases[] = {
      {"folder\\x.dll", false}, {"relative folder/x.dll", false}, {"file.txt", false},
      {"relative.txt", false},    {"plain.txt", true},              {"sub\\plain.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local);
    const LocalTarget target = ResolveLocalPath(c.local, app);
    if (c.lands) {
      EXPECT_EQ(target.refusal, "");
      EXPECT_FALSE(target.path.empty());
    } else {
      EXPECT_EQ(target.path, "");
      EXPECT_NE(target.refusal.find("link"), std::string::npos) << target.refusal;
    }
  }
  EXPECT_EQ(test::ReadFile(dir / "outside" / "f"), "the seller's");
}

TEST(UpgraderUtilsWindows, TheOnlineTestSeesTheLoopbackInterfaceAsLoopback) {
  bool loopback = false;
  for (const NetInterface& i : NetInterfaces()) {
    if (i.address == "127.0.0.1") {
      loopback = true;
      EXPECT_TRUE(i.loopback) << i.name;
      EXPECT_TRUE(i.up) << i.name;
    }
  }
  EXPECT_TRUE(loopback);
}

TEST(UpgraderUtilsWindows, WithoutLocaleVariablesTheMessagesFollowTheUsersLocale) {
  const test::ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt), lang("LANG", std::nullopt);
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  ASSERT_GT(::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
  EXPECT_EQ(SystemLocale(), Utf8Path(name));
  EXPECT_NE(SystemLocale(), "C");
}

TEST(UpgraderUtilsWindows, AWorkerRunsAtItsWindowsThreadPriority) {
  platform::LoopDispatcher ui;
  auto component = std::make_unique<TauCustomThread>(ui);
  for (const TThreadPriority priority : {TThreadPriority::tpIdle, TThreadPriority::tpLowest, TThreadPriority::tpLower,
                                         TThreadPriority::tpNormal, TThreadPriority::tpHighest}) {
    std::atomic<int> seen{-100};
    component->SetPriority(priority);
    component->WaitThread = true;
    component->SetJob([&](TauEventThread&) { seen = ::GetThreadPriority(::GetCurrentThread()); });
    ui.RunAndWait([&] { component->Run(); });
    EXPECT_EQ(seen, PlatformPriorityOf(priority));
  }
  ui.RunAndWait([&] { component.reset(); });
}

TEST(UpgraderUtilsWindows, ADownloadIsWrittenOverAHiddenReadOnlyFile) {
  const test::TempDir dir;
  const std::string file = Utf8Path(dir.path() / u8"程序.exe.uTMP");
  test::WriteFile(PathOfUtf8(file), "an older, longer attempt");
  ::SetFileAttributesW(PathOfUtf8(file).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  {
    TauFileStream stream(file, true, true);
    ASSERT_TRUE(stream.Write("new", 3));
    EXPECT_EQ(stream.Size(), 3u);
  }
  EXPECT_EQ(test::ReadFile(PathOfUtf8(file)), "new");
}

}  // namespace
}  // namespace kestrum::upgrader
