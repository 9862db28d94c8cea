// The replacement program's Windows side: drive-letter paths, attributes, a
// move Windows refuses, and the lock's hand-over. Runs under Wine in CI.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "upgrader4/Replacement.h"
#include "upgrader4/ReplacementSystem.h"
#include "upgrader4/Sha256.h"

namespace kestrum::replacement {
namespace {

namespace fs = std::filesystem;

using test::PathOfUtf8;
using test::Utf8Path;

DWORD Attributes(const std::string& path) {
  return ::GetFileAttributesW(PathOfUtf8(path).c_str());
}

class ReplacementWindows : public ::testing::Test {
 protected:
  // A folder with a Chinese name: every call must take the path as UTF-16.
  void SetUp() override {
    folder = Utf8Path(dir.path() / u8"程序") + "/";
    fs::create_directories(PathOfUtf8(folder));
    app = folder + "kestrum-mover.exe";
  }

  // <destination>.uTMP as the downloader leaves it, and its line for the marker.
  ListedFile Download(const std::string& destination, const std::string& content) {
    test::WriteFile(PathOfUtf8(destination + std::string(kDownloadSuffix)), content);
    return {destination, content.size(), Sha256Hex(content)};
  }

  test::TempDir dir;
  std::string folder, app;
};

TEST_F(ReplacementWindows, DriveAndSharePathsAreAbsolute) {
  const struct {
    std::vector<std::string> args;
    bool valid;
    const char* folder;
  } cases[] = {
      {{"upgrader4", "C:/Program Files/Kestrum/kestrum-mover.exe", "+/afterupgrade0"},
       true,
       "C:/Program Files/Kestrum/"},
      {{"upgrader4", "d:/k/kestrum-mover.exe", "+0"}, true, "d:/k/"},
      // Each argument quoted whole: " +" inside the folder's name.
      {{"upgrader4", "C:/Users/u/my +app/kestrum-mover.exe", "+/afterupgrade0"}, true, "C:/Users/u/my +app/"},
      {{"upgrader4", "//server/share/kestrum-mover.exe", "+0"}, true, "//server/share/"},
      {{"upgrader4", "/k/kestrum-mover.exe", "+0"}, false, ""},  // no drive: relative to the current one
      {{"upgrader4", "k/kestrum-mover.exe", "+0"}, false, ""},
      {{"upgrader4", "C:kestrum-mover.exe", "+0"}, false, ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.valid, c.valid) << c.args[1];
    if (c.valid) {
      EXPECT_EQ(line.appFolder, c.folder);
    }
  }

  // The list of checked files round-trips with drive-letter paths.
  const PendingMarker marker{app, false, {{app, 3, Sha256Hex("new")}}};
  std::string error;
  ASSERT_TRUE(WritePendingMarker(marker, &error)) << error;
  const auto read = ReadPendingMarker(folder);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->appPath, app);
  EXPECT_EQ(read->files, marker.files);
  // Started under another spelling of the same folder, as Windows allows.
  std::string upper = folder;
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  EXPECT_TRUE(ReadPendingMarker(upper));
  fs::remove(PathOfUtf8(folder + std::string(kPendingMarkerName)));
}

TEST_F(ReplacementWindows, AHiddenDownloadReplacesAReadOnlyProgramAsArchiveOnly) {
  test::WriteFile(PathOfUtf8(app), "old");
  ::SetFileAttributesW(PathOfUtf8(app).c_str(), FILE_ATTRIBUTE_READONLY);
  const PendingMarker marker{app, false, {Download(app, "new program")}};
  // As the downloader leaves a finished file.
  ::SetFileAttributesW(PathOfUtf8(app + std::string(kDownloadSuffix)).c_str(),
                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY);

  const ReplaceResult result = ReplaceFiles(ParseCommandLine({"upgrader4", app, "+/afterupgrade0"}), marker, {app});
  EXPECT_TRUE(result.errors.empty()) << result.errors.front();
  EXPECT_EQ(result.moved, 1);
  EXPECT_EQ(test::ReadFile(PathOfUtf8(app)), "new program");
  EXPECT_EQ(Attributes(app), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  // The read-only old program was set aside and then deleted.
  EXPECT_EQ(std::string(kOldSuffix), ".old");
  EXPECT_FALSE(fs::exists(PathOfUtf8(app + ".old")));
  EXPECT_FALSE(fs::exists(PathOfUtf8(app + std::string(kDownloadSuffix))));
}

TEST_F(ReplacementWindows, AFileWindowsWillNotMovePutsEveryOldFileBack) {
  const std::string data = folder + "数据.txt";
  test::WriteFile(PathOfUtf8(app), "old program");
  test::WriteFile(PathOfUtf8(data), "old data");
  const PendingMarker marker{app, false, {Download(app, "new program"), Download(data, "new data")}};
  // Open without delete sharing, as a reader that does not expect a rename.
  const HANDLE held = ::CreateFileW(PathOfUtf8(data).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ReplaceResult result = ReplaceFiles(ParseCommandLine({"upgrader4", app, "+0"}), marker, {app, data});
  ::CloseHandle(held);

  EXPECT_FALSE(result.errors.empty());
  EXPECT_TRUE(result.restored);
  EXPECT_EQ(result.moved, 0);
  EXPECT_EQ(test::ReadFile(PathOfUtf8(app)), "old program");
  EXPECT_EQ(test::ReadFile(PathOfUtf8(data)), "old data");
  for (const auto& name : {app + ".old", app + ".uTMP", data + ".old", data + ".uTMP"})
    EXPECT_FALSE(fs::exists(PathOfUtf8(name))) << name;
}

TEST_F(ReplacementWindows, ASetAsideProgramGoesAtTheNextStartOnlyWhenNoUpgradeIsPending) {
  test::WriteFile(PathOfUtf8(app), "new program");
  test::WriteFile(PathOfUtf8(app + ".old"), "old program");
  std::string error;
  ASSERT_TRUE(WritePendingMarker({app, false, {Download(app, "newer")}}, &error)) << error;
  // While an upgrade is pending the old file is its way back.
  EXPECT_FALSE(RemoveSetAsideProgram(app));
  EXPECT_TRUE(fs::exists(PathOfUtf8(app + ".old")));
  fs::remove(PathOfUtf8(folder + std::string(kPendingMarkerName)));
  EXPECT_TRUE(RemoveSetAsideProgram(app));
  EXPECT_FALSE(fs::exists(PathOfUtf8(app + ".old")));
  EXPECT_FALSE(RemoveSetAsideProgram(app));
}

// Starts upgrader4 as the program does (with these variables of its own
// besides ours); the process handle. Handles made inheritable are inherited.
HANDLE StartUpgrader4(const std::string& appPath, const std::vector<std::wstring>& variables) {
  std::wstring environment;
  if (wchar_t* strings = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1)
      if (std::wstring_view(entry).rfind(L"KESTRUM_UPGRADE_", 0) != 0) environment += std::wstring(entry) + L'\0';
    ::FreeEnvironmentStringsW(strings);
  }
  for (const auto& variable : variables) environment += variable + L'\0';
  environment += L'\0';
  const std::wstring program = PathOfUtf8(KESTRUM_UPGRADER4).wstring();
  std::wstring commandLine = L"\"" + program + L"\" \"" + PathOfUtf8(appPath).wstring() + L"\" +0";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), nullptr, &startup, &started))
    return nullptr;
  ::CloseHandle(started.hThread);
  return started.hProcess;
}

// As the program does when it hands its lock over, without a process to wait for.
HANDLE StartHandedOver(const std::string& appPath) {
  return StartUpgrader4(appPath, {L"KESTRUM_UPGRADE_LOCK_FD=1"});
}

HANDLE StartProbe(const std::wstring& arguments) {
  const std::wstring program = PathOfUtf8(KESTRUM_WINDOWS_PROBE).wstring();
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
    return nullptr;
  ::CloseHandle(started.hThread);
  return started.hProcess;
}

// The program's id may be taken by another process once the program has
// ended; the handle it hands down still says that it has, and upgrader4
// goes on at once instead of waiting for the stranger.
TEST_F(ReplacementWindows, AReusedProcessIdDoesNotHoldTheUpgrade) {
  const HANDLE stranger = StartProbe(L"sleep 60");
  ASSERT_NE(stranger, nullptr);
  const HANDLE program = StartProbe(L"sleep 0");
  ASSERT_NE(program, nullptr);
  ASSERT_EQ(::WaitForSingleObject(program, 10000), WAIT_OBJECT_0);
  HANDLE handed = nullptr;
  ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), program, ::GetCurrentProcess(), &handed, SYNCHRONIZE, TRUE, 0));
  // The stranger's id in place of the ended program's: what a reused id looks like.
  const std::wstring pid = L"KESTRUM_UPGRADE_WAIT_PID=" + std::to_wstring(::GetProcessId(stranger));
  const HANDLE child = StartUpgrader4(
      app, {pid, L"KESTRUM_UPGRADE_WAIT_HANDLE=" + std::to_wstring(reinterpret_cast<uintptr_t>(handed))});
  ASSERT_NE(child, nullptr);
  const DWORD waited = ::WaitForSingleObject(child, 20000);
  ::TerminateProcess(stranger, 0);
  ::CloseHandle(stranger);
  ::CloseHandle(handed);
  ::CloseHandle(program);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "upgrader4 waited for the stranger";
  ::TerminateProcess(child, 0);
  ::CloseHandle(child);
}

TEST_F(ReplacementWindows, TheLockIsHandedOverWithoutAGap) {
  bool busy = false;
  const int held = LockUpgrade(folder, false, &busy);
  ASSERT_GE(held, 0);
  EXPECT_EQ(LockUpgrade(folder, false, &busy), -1);
  EXPECT_TRUE(busy);
  EXPECT_FALSE(LockHandedOver(held));

  const HANDLE child = StartHandedOver(app);
  ASSERT_NE(child, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!LockHandedOver(held) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(LockHandedOver(held));
  // Between our end and the replacement program's start nobody else gets it.
  UnlockUpgrade(held);
  busy = false;
  const int between = LockUpgrade(folder, false, &busy);
  EXPECT_EQ(between, -1);
  EXPECT_TRUE(busy);
  UnlockUpgrade(between);

  EXPECT_EQ(::WaitForSingleObject(child, 30000), WAIT_OBJECT_0);
  DWORD status = 0;
  ::GetExitCodeProcess(child, &status);
  ::CloseHandle(child);
  EXPECT_EQ(status, 1u);  // nothing to move, no program to start
  const int after = LockUpgrade(folder, false, &busy);
  EXPECT_GE(after, 0);
  UnlockUpgrade(after);
}

// For the installer: the Apps list shows the upgraded program's version when
// its entry is this folder's, and the uninstaller learns what the upgrade added.
TEST_F(ReplacementWindows, ACompletedUpgradeIsRecordedForTheInstaller) {
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KestrumMover";
  fs::copy_file(PathOfUtf8(KESTRUM_UPGRADER4), PathOfUtf8(app));  // a program with a version resource
  const auto version = [&] {
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    ::RegGetValueW(HKEY_CURRENT_USER, key, L"DisplayVersion", RRF_RT_REG_SZ, nullptr, value, &size);
    return fs::path(value).string();
  };
  struct Case {
    const char* name;
    std::wstring location;
    std::string shown;
  };
  const Case cases[] = {
      {"this folder's entry", PathOfUtf8(folder).make_preferred().wstring(), KESTRUM_PROJECT_VERSION},
      {"another folder's entry", L"C:\\Elsewhere\\Kestrum", "1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"InstallLocation", REG_SZ, c.location.c_str(),
                      static_cast<DWORD>((c.location.size() + 1) * sizeof(wchar_t)));
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"DisplayVersion", REG_SZ, L"1.0", sizeof L"1.0");
    sys::RecordUpgrade(app, {app, folder + "plugins/added.dll"});
    EXPECT_EQ(version(), c.shown);
  }
  ::RegDeleteTreeW(HKEY_CURRENT_USER, key);
  const std::string line = "kestrum-mover.exe\r\nplugins\\added.dll\r\n";
  std::string expected = "\xFF\xFE";
  for (const char ch : line + line) expected += std::string{ch, '\0'};
  EXPECT_EQ(test::ReadFile(PathOfUtf8(folder + std::string(kUpgradedFilesName))), expected);
}

// An upgrade the program finishes at its next start (upgrader4 was stopped
// half-way) is recorded as upgrader4 records it.
TEST_F(ReplacementWindows, AnUpgradeFinishedAtTheNextStartIsRecordedToo) {
  fs::create_directories(PathOfUtf8(folder + "plugins"));
  std::string error;
  ASSERT_TRUE(WritePendingMarker({app, false, {Download(app, "new program"), Download(folder + "plugins/added.dll", "x")}},
                                 &error))
      << error;
  const FinishResult result = FinishPending(folder);
  EXPECT_EQ(result.moved, 2);
  EXPECT_TRUE(result.errors.empty());
  const std::string line = "kestrum-mover.exe\r\nplugins\\added.dll\r\n";
  std::string expected = "\xFF\xFE";
  for (const char ch : line) expected += std::string{ch, '\0'};
  EXPECT_EQ(test::ReadFile(PathOfUtf8(folder + std::string(kUpgradedFilesName))), expected);
}

}  // namespace
}  // namespace kestrum::replacement
