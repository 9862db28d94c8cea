#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "upgrader4/Replacement.h"

namespace kestrum::replacement {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

TEST(ReplacementCommandLine, Forms) {
  const struct {
    std::vector<std::string> args;
    bool valid;
    const char* appPath;
    const char* appFolder;
    const char* restart;
    bool externalSetup;
  } cases[] = {
      {{"upgrader4", "/home/u/app/kestrum", "+/afterupgrade0"}, true, "/home/u/app/kestrum", "/home/u/app/",
       "/afterupgrade", false},
      {{"upgrader4", "/home/u/app/kestrum", "+/afterupgrade1"}, true, "/home/u/app/kestrum", "/home/u/app/",
       "/afterupgrade", true},
      // A path with spaces arrives in pieces.
      {{"upgrader4", "/home/u/my", "", "app/kestrum", "+/afterupgrade0"}, true, "/home/u/my  app/kestrum",
       "/home/u/my  app/", "/afterupgrade", false},
      // A "+" inside the path does not start the restart argument.
      {{"upgrader4", "/opt/c++/kestrum", "+/x1"}, true, "/opt/c++/kestrum", "/opt/c++/", "/x", true},
      {{"upgrader4", "/usr/bin/kestrum", "+0"}, true, "/usr/bin/kestrum", "/usr/bin/", "", false},
      {{"upgrader4", "/home/u/app/kestrum", "/afterupgrade0"}, false, "", "", "", false},  // no "+"
      {{"upgrader4", "/home/u/app/kestrum", "+"}, false, "", "", "", false},               // no digit
      {{"upgrader4", "/home/u/app/kestrum", "+/afterupgrade"}, false, "", "", "", false},  // last is no digit
      {{"upgrader4", "kestrum", "+/afterupgrade0"}, false, "", "", "", false},             // relative
      {{"upgrader4", ""}, false, "", "", "", false},
      {{"upgrader4"}, false, "", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " | " + c.args.back() : "(no arguments)");
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(parsed.appPath, c.appPath);
      EXPECT_EQ(parsed.appFolder, c.appFolder);
      EXPECT_EQ(parsed.restartArgument, c.restart);
      EXPECT_EQ(parsed.externalSetup, c.externalSetup);
    }
  }
}

TEST(ReplacementQueue, CrLfLinesRoundTrip) {
  EXPECT_EQ(ParseQueue("/a/b\r\n/c d/e\r\n\r\n/f"), (std::vector<std::string>{"/a/b", "/c d/e", "/f"}));
  EXPECT_EQ(FormatQueue({"/a/b", "/f"}), "/a/b\r\n/f\r\n");
  EXPECT_EQ(ParseQueue(FormatQueue({"/a/\xB1\xED.txt"})), std::vector<std::string>{"/a/\xB1\xED.txt"});
}

TEST(PrivateTempFolder, OwnershipAndPermissions) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> prepare;  // given the folder's path
    bool accepted;
    const char* reason;
  } cases[] = {
      {"missing", [](const fs::path&) {}, true, ""},
      {"already ours", [](const fs::path& p) { ::mkdir(p.c_str(), 0700); }, true, ""},
      {"group may enter",
       [](const fs::path& p) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0750);
       },
       false, "other users"},
      {"symbolic link",
       [](const fs::path& p) {
         ::mkdir((p.string() + "-real").c_str(), 0700);
         fs::create_directory_symlink(p.string() + "-real", p);
       },
       false, "not a directory"},
      {"a file", [](const fs::path& p) { WriteFile(p, "x"); }, false, "not a directory"},
      {"another owner",
       [](const fs::path& p) {
         ::mkdir(p.c_str(), 0700);
         if (::chown(p.c_str(), 65534, 65534) != 0) {
           // only root can give a folder away; the case is left out below
         }
       },
       false, "another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir runtime;
    const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
    const fs::path folder = runtime / "kestrum-upgrade";
    c.prepare(folder);
    if (c.name == std::string("another owner") && ::geteuid() != 0) continue;
    std::string error;
    const std::string result = PrivateTempFolder(&error);
    if (c.accepted) {
      EXPECT_EQ(result, folder.string() + "/");
      struct stat st{};
      ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    } else {
      EXPECT_EQ(result, "");
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
}

TEST(PrivateTempFolder, WithoutRuntimeFolderUsesTmpPerUser) {
  const ScopedEnv xdg("XDG_RUNTIME_DIR", std::string());
  std::string error;
  const std::string expected = "/tmp/kestrum-upgrade-" + std::to_string(::geteuid()) + "/";
  const std::string result = PrivateTempFolder(&error);
  // A folder some earlier run left in a bad state is refused rather than used.
  if (result.empty()) {
    EXPECT_NE(error.find(expected.substr(0, expected.size() - 1)), std::string::npos) << error;
  } else {
    EXPECT_EQ(result, expected);
  }
}

bool HasXattr(const fs::path& p, std::string* value = nullptr) {
  char buffer[32];
  const ssize_t n = ::lgetxattr(p.c_str(), kAttributesXattr, buffer, sizeof buffer);
  if (n < 0) return false;
  if (value) value->assign(buffer, static_cast<size_t>(n));
  return true;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Every download is written read-only and with stored attributes, so the
// checks below see both being reset.
void WriteDownload(const fs::path& p, const std::string& content, bool* xattrsWork) {
  fs::create_directories(p.parent_path());
  WriteFile(p, content);
  ::chmod(p.c_str(), 0400);
  static constexpr char kReadOnly[] = "1";
  *xattrsWork = ::lsetxattr(p.c_str(), kAttributesXattr, kReadOnly, 1, 0) == 0 && *xattrsWork;
}

TEST(ReplacementFiles, QueueThenFolderScan) {
  const struct {
    const char* name;
    char digit;
    std::vector<std::string> downloads;  // below the app folder, without ".uTMP"; content "new <name>"
    std::vector<std::string> queue;      // below the app folder
    std::vector<std::string> executable;
    const char* setup;  // "" when none
  } cases[] = {
      {"queue line outside the scanned folder", '0', {"lib/data.bin"}, {"lib/data.bin"}, {}, ""},
      {"download without a queue line", '0', {"Data.dll"}, {}, {}, ""},
      {"named like the application", '0', {"Data.dll", "kestrum"}, {}, {"kestrum"}, ""},
      {"first program by name wins", '0', {"helper.exe", "kestrum"}, {}, {"helper.exe", "kestrum"}, ""},
      {"setup program, not the application", '1', {"kestrum", "setup.exe"}, {}, {"kestrum", "setup.exe"},
       "setup.exe"},
      {"upper-case EXE is no program", '1', {"Tool.EXE"}, {}, {}, ""},
      {"application through the queue", '1', {"kestrum", "zz.exe"}, {"kestrum"}, {"kestrum", "zz.exe"}, "zz.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    WriteFile(dir / "kestrum", "old app");
    WriteFile(dir / "Data.dll", "old dll");
    // A replaced file keeps who may read and run it.
    const std::map<std::string, mode_t> oldModes = {{"kestrum", 0755}, {"Data.dll", 0640}};
    for (const auto& [name, mode] : oldModes) ::chmod((dir / name).c_str(), mode);
    bool xattrsWork = true;
    for (const auto& name : c.downloads) WriteDownload(dir / (name + ".uTMP"), "new " + name, &xattrsWork);
    std::vector<std::string> queue;
    for (const auto& name : c.queue) queue.push_back(folder + name);

    const CommandLine commandLine =
        ParseCommandLine({"upgrader4", folder + "kestrum", std::string("+/afterupgrade") + c.digit});
    ASSERT_TRUE(commandLine.valid);
    const ReplaceResult result = ReplaceFiles(commandLine, queue);

    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.moved, static_cast<int>(c.downloads.size()));
    const std::string setup = *c.setup ? folder + c.setup : std::string();
    EXPECT_EQ(result.setupProgram, setup);
    EXPECT_EQ(result.programToStart, *c.setup ? setup : folder + "kestrum");
    for (const auto& name : c.downloads) {
      SCOPED_TRACE(name);
      const fs::path p = dir / name;
      EXPECT_FALSE(fs::exists(dir / (name + ".uTMP")));
      EXPECT_EQ(ReadFile(p), "new " + name);
      const bool executable = std::find(c.executable.begin(), c.executable.end(), name) != c.executable.end();
      EXPECT_EQ((ModeOf(p) & S_IXUSR) != 0, executable);
      EXPECT_NE(ModeOf(p) & S_IWUSR, 0u);
      if (const auto old = oldModes.find(name); old != oldModes.end()) {
        EXPECT_EQ(ModeOf(p) & 077, old->second & 077);
      }
      if (xattrsWork) {
        std::string value;
        if (name == c.setup) {
          EXPECT_TRUE(HasXattr(p, &value));
          EXPECT_EQ(value, "258");
        } else {
          EXPECT_FALSE(HasXattr(p));
        }
      }
    }
  }
}

TEST(ReplacementFiles, BadQueueLinesAreReported) {
  TempDir dir;
  const std::string folder = dir.path().string() + "/";
  WriteFile(dir / "Data.dll.uTMP", "new");
  const ReplaceResult result = ReplaceFiles(ParseCommandLine({"upgrader4", folder + "kestrum", "+/afterupgrade0"}),
                                            {folder + "gone.txt", "relative.txt"});
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_NE(result.errors[0].find("gone.txt.uTMP"), std::string::npos);
  EXPECT_NE(result.errors[1].find("not an absolute path"), std::string::npos);
  EXPECT_EQ(result.moved, 1);  // the rest still moves
  EXPECT_EQ(ReadFile(dir / "Data.dll"), "new");
}

// The application's side: an upgrade upgrader4 did not finish, and downloads
// that never became one.
class ReplacementPending : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = dir_.path().string() + "/"; }
  std::string Path(const std::string& name) const { return folder_ + name; }
  std::string Marker() const { return Path(std::string(kPendingMarkerName)); }
  std::string Journal() const { return Path(std::string(kDownloadJournalName)); }

  TempDir dir_;
  TempDir runtime_;  // keeps FinishPending away from the user's real queue
  ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path().string()};
  std::string folder_;
};

TEST_F(ReplacementPending, FinishesWhatWasLeft) {
  // a.txt was moved before the stop, b.txt and the application were not.
  WriteFile(Path("a.txt"), "new a");
  WriteFile(Path("b.txt"), "old b");
  WriteFile(Path("b.txt.uTMP"), "new b");
  WriteFile(Path("kestrum"), "old app");
  WriteFile(Path("kestrum.uTMP"), "new app");
  ::chmod(Path("kestrum.uTMP").c_str(), 0600);
  WriteFile(Journal(), Path("b.txt.uTMP") + "\n");
  std::string error;
  ASSERT_TRUE(WritePendingMarker({Path("kestrum"), false, {Path("a.txt"), Path("b.txt"), Path("kestrum")}}, &error))
      << error;
  const auto read = ReadPendingMarker(folder_);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->files.size(), 3u);

  const FinishResult result = FinishPending(folder_);
  EXPECT_TRUE(result.markerFound);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.moved, 2);
  EXPECT_EQ(ReadFile(Path("a.txt")), "new a");
  EXPECT_EQ(ReadFile(Path("b.txt")), "new b");
  EXPECT_EQ(ReadFile(Path("kestrum")), "new app");
  EXPECT_NE(ModeOf(Path("kestrum")) & S_IXUSR, 0u);
  EXPECT_FALSE(fs::exists(Marker()));
  EXPECT_FALSE(fs::exists(Journal()));

  const FinishResult again = FinishPending(folder_);
  EXPECT_FALSE(again.markerFound);
  EXPECT_EQ(again.moved, 0);
}

TEST_F(ReplacementPending, ExternalSetupIsDiscardedNotRun) {
  WriteFile(Path("setup.exe.uTMP"), "#!/bin/sh\ntouch ran\n");
  WriteFile(Path("Data.dll.uTMP"), "new dll");
  std::string error;
  ASSERT_TRUE(WritePendingMarker({Path("kestrum"), true, {Path("setup.exe"), Path("Data.dll")}}, &error)) << error;
  const FinishResult result = FinishPending(folder_);
  EXPECT_EQ(result.setupDiscarded, 1);
  EXPECT_EQ(result.moved, 1);
  EXPECT_FALSE(fs::exists(Path("setup.exe.uTMP")));
  EXPECT_FALSE(fs::exists(Path("setup.exe")));
  EXPECT_EQ(ReadFile(Path("Data.dll")), "new dll");
  EXPECT_FALSE(fs::exists(Marker()));
}

TEST_F(ReplacementPending, MalformedMarkerMovesNothingAndKeepsEverything) {
  const std::string head = "kestrum-upgrade-pending 1\napp " + Path("kestrum") + "\n";
  const std::string markers[] = {
      "",
      "kestrum-upgrade-pending 2\napp " + Path("kestrum") + "\nmethod 0\nfile " + Path("a.txt") + "\n",
      head + "method 2\nfile " + Path("a.txt") + "\n",
      head + "method 0\nfile a.txt\n",
      head + "method 0\nfile " + Path("a.txt") + "\nfile\n",
      head + "method 0\n\nfile " + Path("a.txt") + "\n",
      "kestrum-upgrade-pending 1\napp /elsewhere/kestrum\nmethod 0\nfile " + Path("a.txt") + "\n",
      head,
  };
  for (const auto& marker : markers) {
    SCOPED_TRACE(marker);
    WriteFile(Marker(), marker);
    WriteFile(Path("a.txt.uTMP"), "new a");
    EXPECT_FALSE(ReadPendingMarker(folder_).has_value());
    const FinishResult result = FinishPending(folder_);
    EXPECT_TRUE(result.markerFound);
    EXPECT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.moved, 0);
    EXPECT_TRUE(fs::exists(Path("a.txt.uTMP")));
    EXPECT_FALSE(fs::exists(Path("a.txt")));
    EXPECT_TRUE(fs::exists(Marker()));
    // While any marker is there, the downloads are not thrown away either.
    EXPECT_EQ(DiscardDownloads(folder_), 0);
    EXPECT_TRUE(fs::exists(Path("a.txt.uTMP")));
  }
}

TEST_F(ReplacementPending, DiscardDownloadsWithoutMarker) {
  TempDir elsewhere;
  WriteFile(Path("Data.dll.uTMP"), "partial");
  WriteFile(Path("Data.dll"), "old dll");
  WriteFile(elsewhere / "big.bin.uTMP", "partial");
  WriteFile(elsewhere / "keep.txt", "not a download");
  WriteFile(Journal(), (elsewhere / "big.bin.uTMP").string() + "\r\n" + (elsewhere / "keep.txt").string() +
                           "\n" + "relative.uTMP\n" + Path("Data.dll.uTMP") + "\n");
  EXPECT_EQ(DiscardDownloads(folder_), 2);
  EXPECT_FALSE(fs::exists(Path("Data.dll.uTMP")));
  EXPECT_FALSE(fs::exists(elsewhere / "big.bin.uTMP"));
  EXPECT_EQ(ReadFile(elsewhere / "keep.txt"), "not a download");
  EXPECT_EQ(ReadFile(Path("Data.dll")), "old dll");
  EXPECT_FALSE(fs::exists(Journal()));
}

TEST_F(ReplacementPending, WriteRefusesPathsTheFormatCannotHold) {
  std::string error;
  EXPECT_FALSE(WritePendingMarker({"kestrum", false, {}}, &error));
  EXPECT_FALSE(WritePendingMarker({Path("kestrum"), false, {Path("a\nb")}}, &error));
  EXPECT_FALSE(fs::exists(Marker()));
}

}  // namespace
}  // namespace kestrum::replacement
