/*
 * Tests upgrader4's replacement logic: command line parsing, the CRLF queue format, the private
 * temporary folder and the SHA-256 code. It also tests moving checked downloads into the
 * application folder and the application-side code that finishes or discards an upgrade that was
 * cut short. The ReplaceFiles tests lay out old files and <name>.uTMP downloads in a temporary
 * folder. They build a PendingMarker listing each destination with its size and hash, then check
 * contents, modes, extended attributes and leftover .uTMP and .uOLD files. The ReplacementPending
 * fixture works on one install folder and points XDG_RUNTIME_DIR at a folder of its own.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ListedDownloads.h"
#include "TestSupport.h"
#include "upgrader4/Replacement.h"
#include "upgrader4/Sha256.h"

namespace kestrum::replacement {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;
using test_support::Listed;

// The arguments after the program name form the application path, joined with single spaces. Only
// the last argument is the restart argument: it must start with "+" and end in a digit, 0 or 1,
// which sets externalSetup. The text between them is the restart argument. For example,
// "/home/u/my", "", "app/kestrum" joins to "/home/u/my  app/kestrum" with two spaces. appFolder is
// the path up to and including its last "/".
TEST(ReplacementCommandLine, Forms) {
  const struct {
    std::vector<std::string> args;
    bool valid;
    const char* appPath;
    const char* appFolder;
    const char* restart;
    bool externalSetup;
  } cases[] = {
      {{"upgrader4", "/home/u/app/kestrum", "+/afterupgrade0"},
       true,
       "/home/u/app/kestrum",
       "/home/u/app/",
       "/afterupgrade",
       false},
      {{"upgrader4", "/home/u/app/kestrum", "+/afterupgrade1"},
       true,
       "/home/u/app/kestrum",
       "/home/u/app/",
       "/afterupgrade",
       true},
      // A path with spaces arrives in pieces.
      {{"upgrader4", "/home/u/my", "", "app/kestrum", "+/afterupgrade0"},
       true,
       "/home/u/my  app/kestrum",
       "/home/u/my  app/",
       "/afterupgrade",
       false},
      // A "+" inside the path does not start the restart argument.
      {{"upgrader4", "/opt/c++/kestrum", "+/x1"}, true, "/opt/c++/kestrum", "/opt/c++/", "/x", true},
      {{"upgrader4", "/home/u/my", "+app/kestrum", "+/afterupgrade0"},
       true,
       "/home/u/my +app/kestrum",
       "/home/u/my +app/",
       "/afterupgrade",
       false},
      {{"upgrader4", "/usr/bin/kestrum", "+0"}, true, "/usr/bin/kestrum", "/usr/bin/", "", false},
      {{"upgrader4", "/home/u/app/kestrum", "/afterupgrade0"}, false, "", "", "", false},  // no "+"
      {{"upgrader4", "/home/u/app/kestrum", "+"}, false, "", "", "", false},               // no digit
      {{"upgrader4", "/home/u/app/kestrum", "+/afterupgrade"}, false, "", "", "", false},  // last is no digit
      {{"upgrader4", "kestrum", "+/afterupgrade0"}, false, "", "", "", false},             // relative
      {{"upgrader4", ""}, false, "", "", "", false},
      {{"upgrader4"}, false, "", "", "", false},
  };
  for (const auto& c : cases) {
    // Labels each case by its path piece and last argument, or by the absence of arguments.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " | " + c.args.back() : "(no arguments)");
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.valid, c.valid);
    // Invalid command lines promise nothing about the other fields, so only validity is compared
    // for them.
    if (c.valid) {
      EXPECT_EQ(parsed.appPath, c.appPath);
      EXPECT_EQ(parsed.appFolder, c.appFolder);
      EXPECT_EQ(parsed.restartArgument, c.restart);
      EXPECT_EQ(parsed.externalSetup, c.externalSetup);
    }
  }
}

TEST(ReplacementQueue, CrLfLinesRoundTrip) {
  // Splits on CRLF and drops empty lines; a last line without a terminator still counts.
  EXPECT_EQ(ParseQueue("/a/b\r\n/c d/e\r\n\r\n/f"), (std::vector<std::string>{"/a/b", "/c d/e", "/f"}));
  // FormatQueue ends every line, the last one included, with CRLF.
  EXPECT_EQ(FormatQueue({"/a/b", "/f"}), "/a/b\r\n/f\r\n");
  // Bytes that are not valid UTF-8 must pass through formatting and parsing unchanged.
  EXPECT_EQ(ParseQueue(FormatQueue({"/a/\xB1\xED.txt"})), std::vector<std::string>{"/a/\xB1\xED.txt"});
}

// The folder is kestrum-upgrade under XDG_RUNTIME_DIR. It is accepted only as a real directory
// owned by this user and closed to everyone else, and it comes back with a trailing slash. Each
// refusal must put the listed reason into the error text.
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
         // A link to a proper 0700 directory is still refused, so the check looks at the link
         // itself rather than following it.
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
    // The skip comes after prepare so the folder has already been made and the runtime folder can
    // still be cleaned up.
    if (c.name == std::string("another owner") && ::geteuid() != 0) continue;
    std::string error;
    const std::string result = PrivateTempFolder(&error);
    if (c.accepted) {
      // A missing folder is created, and in both accepted cases the result is a directory with
      // mode exactly 0700.
      EXPECT_EQ(result, folder.string() + "/");
      struct stat st {};
      ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    } else {
      EXPECT_EQ(result, "");
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
}

// With XDG_RUNTIME_DIR empty, the folder lives in /tmp and is named after the effective user id.
TEST(PrivateTempFolder, WithoutRuntimeFolderUsesTmpPerUser) {
  const ScopedEnv xdg("XDG_RUNTIME_DIR", std::string());
  std::string error;
  const std::string expected = "/tmp/kestrum-upgrade-" + std::to_string(::geteuid()) + "/";
  const std::string result = PrivateTempFolder(&error);
  // A folder some earlier run left in a bad state is refused rather than used.
  if (result.empty()) {
    // Both outcomes pass, but a refusal must name the folder's path without its trailing slash.
    EXPECT_NE(error.find(expected.substr(0, expected.size() - 1)), std::string::npos) << error;
  } else {
    EXPECT_EQ(result, expected);
  }
}

// lgetxattr reads the link itself rather than its target. A missing attribute, or a value longer
// than the 32-byte buffer, gives a negative count and so false.
bool HasXattr(const fs::path& p, std::string* value = nullptr) {
  char buffer[32];
  const ssize_t n = ::lgetxattr(p.c_str(), kAttributesXattr, buffer, sizeof buffer);
  if (n < 0) return false;
  if (value) value->assign(buffer, static_cast<size_t>(n));
  return true;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  // Gives 0 when lstat fails, so every bit test on a missing file fails.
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

TEST(ReplacementSha256, MatchesTheCryptoLibraryAcrossBlockEdges) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Every length around the 55/56/64-byte padding edges, and a long one fed in odd pieces.
  std::string data;
  // data grows by one byte per pass, so pass n hashes exactly n bytes against libsodium.
  for (size_t n = 0; n <= 200; ++n) {
    SCOPED_TRACE(n);
    std::array<unsigned char, crypto_hash_sha256_BYTES> expected{};
    crypto_hash_sha256(expected.data(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string hex;
    // Hex encoding, high nibble first, to match Sha256Hex's lowercase output.
    for (unsigned char b : expected) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    EXPECT_EQ(Sha256Hex(data), hex);
    data += static_cast<char>(n * 37);
  }
  std::string big(1 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 24);
  Sha256 pieces;
  // Piece sizes run 1, 4, 13, 40, 121, 364, 93 and so on, since step becomes step*3 % 1000 + 1;
  // the last piece is cut to what remains.
  for (size_t at = 0, step = 1; at < big.size(); at += step, step = step * 3 % 1000 + 1)
    pieces.Update(big.data() + at, std::min(step, big.size() - at));
  EXPECT_EQ(pieces.HexDigest(), Sha256Hex(big));
}

// Each case lists the downloads, queue lines, which files must end up executable, and which file,
// if any, becomes the setup program. A '1' digit turns on externalSetup. In those cases a listed
// .exe becomes the setup program and the program to start, and the setup keeps a stored attribute.
TEST(ReplacementFiles, MovesExactlyTheListedFiles) {
  const struct {
    const char* name;
    char digit;
    std::vector<std::string> downloads;  // below the app folder, without ".uTMP"; content "new <name>"
    std::vector<std::string> queue;      // below the app folder
    std::vector<std::string> executable;
    const char* setup;  // "" when none
  } cases[] = {
      {"queue line outside the application folder", '0', {"lib/data.bin"}, {"lib/data.bin"}, {}, ""},
      {"listed without a queue line", '0', {"Data.dll"}, {}, {}, ""},
      {"named like the application", '0', {"Data.dll", "kestrum"}, {}, {"kestrum"}, ""},
      {"first program by name wins", '0', {"helper.exe", "kestrum"}, {}, {"helper.exe", "kestrum"}, ""},
      {"setup program, not the application", '1', {"kestrum", "setup.exe"}, {}, {"kestrum", "setup.exe"}, "setup.exe"},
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
    // The marker names the application and takes externalSetup from the case's digit; its file
    // list is filled below.
    PendingMarker marker{folder + "kestrum", c.digit == '1', {}};
    for (const auto& name : c.downloads) {
      WriteDownload(dir / (name + ".uTMP"), "new " + name, &xattrsWork);
      marker.files.push_back(test_support::Listed(dir / name, "new " + name));
    }
    // Half of another copy's download, of the program itself: nobody checked it.
    WriteFile(dir / "other.exe.uTMP", "half");
    std::vector<std::string> queue;
    for (const auto& name : c.queue) queue.push_back(folder + name);

    const CommandLine commandLine =
        ParseCommandLine({"upgrader4", folder + "kestrum", std::string("+/afterupgrade") + c.digit});
    ASSERT_TRUE(commandLine.valid);
    const ReplaceResult result = ReplaceFiles(commandLine, marker, queue);

    EXPECT_TRUE(result.errors.empty());
    // Every listed download is moved; queue lines add nothing beyond them.
    EXPECT_EQ(result.moved, static_cast<int>(c.downloads.size()));
    const std::string setup = *c.setup ? folder + c.setup : std::string();
    EXPECT_EQ(result.setupProgram, setup);
    // With a setup program, that program is started instead of the application.
    EXPECT_EQ(result.programToStart, *c.setup ? setup : folder + "kestrum");
    EXPECT_EQ(ReadFile(dir / "other.exe.uTMP"), "half");
    EXPECT_FALSE(fs::exists(dir / "other.exe"));
    for (const auto& name : c.downloads) {
      SCOPED_TRACE(name);
      const fs::path p = dir / name;
      // Neither the download nor a moved-aside old copy may be left behind.
      EXPECT_FALSE(fs::exists(dir / (name + ".uTMP")));
      EXPECT_FALSE(fs::exists(dir / (name + ".uOLD")));
      EXPECT_EQ(ReadFile(p), "new " + name);
      const bool executable = std::find(c.executable.begin(), c.executable.end(), name) != c.executable.end();
      // The execute bit follows the case's list, not the download's 0400 mode.
      EXPECT_EQ((ModeOf(p) & S_IXUSR) != 0, executable);
      // The owner can always write the result, although the download was read-only.
      EXPECT_NE(ModeOf(p) & S_IWUSR, 0u);
      if (const auto old = oldModes.find(name); old != oldModes.end()) {
        EXPECT_EQ(ModeOf(p) & 077, old->second & 077);
      }
      // Only the setup program keeps the stored attribute, with value "258"; every other moved
      // file has it removed.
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

// Whatever goes wrong, the old version stays whole and the downloads go.
TEST(ReplacementFiles, AllOrNothing) {
  // Each case spoils one of three checked downloads, or adds a stray queue line. ReplaceFiles must
  // then report that error first, restore the old kestrum and z.txt, and leave no new file, .uTMP
  // download or .uOLD copy.
  const struct {
    const char* name;
    std::function<void(const fs::path& dir)> spoil;
    std::vector<std::string> queue;  // below the app folder
    const char* error;
  } cases[] = {
      {"a listed download is missing",
       [](const fs::path& d) { fs::remove(d / "z.txt.uTMP"); },
       {},
       "z.txt.uTMP is missing"},
      {"a download cut half-way", [](const fs::path& d) { WriteFile(d / "z.txt.uTMP", "ne"); }, {}, "SHA-256"},
      {"same size, other bytes", [](const fs::path& d) { WriteFile(d / "z.txt.uTMP", "bad z"); }, {}, "SHA-256"},
      {"a queue line nobody checked", [](const fs::path&) {}, {"stray.txt"}, "stray.txt is not a checked download"},
      // The program and new.txt are in when z.txt cannot be moved aside.
      {"a move fails after others",
       [](const fs::path& d) { fs::create_directories(d / "z.txt.uOLD" / "full"); },
       {},
       "cannot move"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    WriteFile(dir / "kestrum", "old app");
    WriteFile(dir / "z.txt", "old z");
    PendingMarker marker{folder + "kestrum", false, {}};
    marker.files.push_back(test_support::Download(dir / "kestrum", "new app"));
    marker.files.push_back(test_support::Download(dir / "new.txt", "new file"));
    marker.files.push_back(test_support::Download(dir / "z.txt", "new z"));
    c.spoil(dir.path());
    std::vector<std::string> queue;
    for (const auto& name : c.queue) queue.push_back(folder + name);

    const ReplaceResult result =
        ReplaceFiles(ParseCommandLine({"upgrader4", folder + "kestrum", "+/afterupgrade0"}), marker, queue);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_NE(result.errors.front().find(c.error), std::string::npos) << result.errors.front();
    EXPECT_TRUE(result.restored);
    // moved counts what stays in place, so a rolled-back run reports 0.
    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(result.programToStart, folder + "kestrum");
    EXPECT_EQ(ReadFile(dir / "kestrum"), "old app");
    EXPECT_EQ(ReadFile(dir / "z.txt"), "old z");
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
    for (const char* name : {"kestrum.uTMP", "new.txt.uTMP", "z.txt.uTMP", "kestrum.uOLD"})
      EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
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
  // Declared after runtime_, so that folder already exists when the variable is set; members are
  // destroyed in reverse, so the variable is restored before the folder goes.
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
  const PendingMarker marker{
      Path("kestrum"),
      false,
      {Listed(Path("a.txt"), "new a"), Listed(Path("b.txt"), "new b"), Listed(Path("kestrum"), "new app")}};
  ASSERT_TRUE(WritePendingMarker(marker, &error)) << error;
  const auto read = ReadPendingMarker(folder_);
  ASSERT_TRUE(read.has_value());
  // The marker must read back with the same file list it was written with.
  EXPECT_EQ(read->files, marker.files);

  const FinishResult result = FinishPending(folder_);
  EXPECT_TRUE(result.markerFound);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.moved, 2);
  EXPECT_EQ(ReadFile(Path("a.txt")), "new a");
  EXPECT_EQ(ReadFile(Path("b.txt")), "new b");
  EXPECT_EQ(ReadFile(Path("kestrum")), "new app");
  EXPECT_NE(ModeOf(Path("kestrum")) & S_IXUSR, 0u);
  EXPECT_FALSE(fs::exists(Marker()));
  // A finished upgrade removes both the marker and the download journal.
  EXPECT_FALSE(fs::exists(Journal()));

  // With the marker gone, a second call finds nothing and moves nothing.
  const FinishResult again = FinishPending(folder_);
  EXPECT_FALSE(again.markerFound);
  EXPECT_EQ(again.moved, 0);
}

// When an upgrade with an external setup is finished from the application's side, the setup
// download is deleted rather than moved or run. Other files still move.
TEST_F(ReplacementPending, ExternalSetupIsDiscardedNotRun) {
  WriteFile(Path("setup.exe.uTMP"), "#!/bin/sh\ntouch ran\n");
  WriteFile(Path("Data.dll.uTMP"), "new dll");
  std::string error;
  ASSERT_TRUE(
      WritePendingMarker({Path("kestrum"),
                          true,
                          {Listed(Path("setup.exe"), "#!/bin/sh\ntouch ran\n"), Listed(Path("Data.dll"), "new dll")}},
                         &error))
      << error;
  const FinishResult result = FinishPending(folder_);
  EXPECT_EQ(result.setupDiscarded, 1);
  EXPECT_EQ(result.moved, 1);
  EXPECT_FALSE(fs::exists(Path("setup.exe.uTMP")));
  EXPECT_FALSE(fs::exists(Path("setup.exe")));
  EXPECT_EQ(ReadFile(Path("Data.dll")), "new dll");
  EXPECT_FALSE(fs::exists(Marker()));
}

TEST_F(ReplacementPending, MalformedMarkerMovesNothingAndKeepsEverything) {
  const std::string head = "kestrum-upgrade-pending 2\napp " + Path("kestrum") + "\n";
  const std::string hash = Sha256Hex("new a");
  // A well-formed file line: size 5, which is the length of "new a", then its hash, then the
  // absolute path.
  const std::string a = "5 " + hash + " " + Path("a.txt");
  // Refused in turn: an empty file, version 1, a file line without size and hash, method 2, a
  // relative path, and a size that is not a number. Also refused: a hash one character short, an
  // empty file line, a blank line, an app outside this folder, and a header with no method or
  // files.
  const std::string markers[] = {
      "",
      "kestrum-upgrade-pending 1\napp " + Path("kestrum") + "\nmethod 0\nfile " + Path("a.txt") + "\n",
      head + "method 0\nfile " + Path("a.txt") + "\n",  // no size and hash
      head + "method 2\nfile " + a + "\n",
      head + "method 0\nfile 5 " + hash + " a.txt\n",
      head + "method 0\nfile x " + hash + " " + Path("a.txt") + "\n",
      head + "method 0\nfile 5 " + hash.substr(1) + " " + Path("a.txt") + "\n",
      head + "method 0\nfile " + a + "\nfile\n",
      head + "method 0\n\nfile " + a + "\n",
      "kestrum-upgrade-pending 2\napp /elsewhere/kestrum\nmethod 0\nfile " + a + "\n",
      head,
  };
  for (const auto& marker : markers) {
    SCOPED_TRACE(marker);
    WriteFile(Marker(), marker);
    WriteFile(Path("a.txt.uTMP"), "new a");
    EXPECT_FALSE(ReadPendingMarker(folder_).has_value());
    const FinishResult result = FinishPending(folder_);
    EXPECT_TRUE(result.markerFound);
    // Exactly one error is reported, and the marker and the download are both kept for a later
    // look.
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

// kestrum is in its new state, with the old copy in kestrum.uOLD, while a.txt's download is
// missing. FinishPending must move kestrum back and report the missing file.
TEST_F(ReplacementPending, ADownloadThatIsGoneUndoesWhatWasMoved) {
  // kestrum was moved before the stop; a.txt's download has gone since.
  WriteFile(Path("kestrum"), "new app");
  WriteFile(Path("kestrum.uOLD"), "old app");
  WriteFile(Path("a.txt"), "old a");
  std::string error;
  ASSERT_TRUE(WritePendingMarker(
      {Path("kestrum"), false, {Listed(Path("kestrum"), "new app"), Listed(Path("a.txt"), "new a")}}, &error))
      << error;
  const FinishResult result = FinishPending(folder_);
  EXPECT_TRUE(result.restored);
  EXPECT_EQ(result.moved, 0);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_NE(result.errors[0].find("a.txt.uTMP is missing"), std::string::npos);
  EXPECT_EQ(ReadFile(Path("kestrum")), "old app");
  EXPECT_EQ(ReadFile(Path("a.txt")), "old a");
  // The marker is removed even though the upgrade was rolled back.
  EXPECT_FALSE(fs::exists(Marker()));
}

TEST_F(ReplacementPending, TheLockKeepsASecondProcessOut) {
  bool busy = true;
  // A free lock gives a descriptor of zero or more and clears busy; a held one gives -1 and sets
  // busy.
  const int held = LockUpgrade(folder_, false, &busy);
  ASSERT_GE(held, 0);
  EXPECT_FALSE(busy);
  // flock locks belong to the open file, so a second open in this process stands for another process.
  EXPECT_EQ(LockUpgrade(folder_, false, &busy), -1);
  EXPECT_TRUE(busy);
  UnlockUpgrade(held);
  const int again = LockUpgrade(folder_, false, &busy);
  EXPECT_GE(again, 0);
  // Another install has a lock of its own.
  fs::create_directories(folder_ + "other/");
  // The lock belongs to a folder, so a subfolder's lock is granted while the parent's is held.
  const int other = LockUpgrade(folder_ + "other/", false, &busy);
  EXPECT_GE(other, 0);
  UnlockUpgrade(other);
  UnlockUpgrade(again);
}

TEST_F(ReplacementPending, DiscardDownloadsWithoutMarker) {
  TempDir elsewhere;
  WriteFile(Path("Data.dll.uTMP"), "partial");
  WriteFile(Path("Data.dll"), "old dll");
  WriteFile(elsewhere / "big.bin.uTMP", "partial");
  WriteFile(elsewhere / "keep.txt", "not a download");
  // The journal mixes CRLF and LF endings and has a relative line and a line for a file that is no
  // download.
  WriteFile(Journal(), (elsewhere / "big.bin.uTMP").string() + "\r\n" + (elsewhere / "keep.txt").string() + "\n" +
                           "relative.uTMP\n" + Path("Data.dll.uTMP") + "\n");
  // Only the two absolute .uTMP paths are deleted. The relative line and keep.txt are left alone,
  // and so is the old Data.dll.
  EXPECT_EQ(DiscardDownloads(folder_), 2);
  EXPECT_FALSE(fs::exists(Path("Data.dll.uTMP")));
  EXPECT_FALSE(fs::exists(elsewhere / "big.bin.uTMP"));
  EXPECT_EQ(ReadFile(elsewhere / "keep.txt"), "not a download");
  EXPECT_EQ(ReadFile(Path("Data.dll")), "old dll");
  EXPECT_FALSE(fs::exists(Journal()));
}

TEST_F(ReplacementPending, WriteRefusesPathsTheFormatCannotHold) {
  std::string error;
  // A relative application path cannot be written into the marker.
  EXPECT_FALSE(WritePendingMarker({"kestrum", false, {}}, &error));
  // A newline in a path would break the line-based format, so the write is refused.
  EXPECT_FALSE(WritePendingMarker({Path("kestrum"), false, {Listed(Path("a\nb"), "x")}}, &error));
  EXPECT_FALSE(WritePendingMarker({Path("kestrum"), false, {{Path("a"), 1, "not a hash"}}}, &error));
  // A refused write leaves no marker file behind.
  EXPECT_FALSE(fs::exists(Marker()));
}

}  // namespace
}  // namespace kestrum::replacement
