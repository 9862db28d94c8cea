// The upgrade run against a loopback server: where each file lands, what is
// asked and what is left, the queue and the replacement program's command
// line, and the automatic check.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "moving/LoopbackServer.h"
#include "platform/LoopDispatcher.h"
#include "upgrader/AutoUpgrader.h"
#include "upgrader/ReleaseSignature.h"
#include "upgrader/ReleaseSigning.h"
#include "upgrader4/Replacement.h"

namespace kestrum::upgrader {
namespace {

namespace fs = std::filesystem;
using test::Answer;
using test::HttpReply;
using Strings = std::vector<std::string>;

class ScriptedBox : public UpgraderMessageBox {
 public:
  int Show(const std::string& caption, const std::string& text, unsigned flags) override {
    shown.push_back(caption + ": " + text);
    if ((flags & mbYesNo) != mbYesNo) return idOK;
    const bool yes = answers.empty() || answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return yes ? idYes : idNo;
  }
  Strings shown;
  std::vector<bool> answers;  // then yes
};

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class UpgradeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SigningKey::Available()) GTEST_SKIP() << "minisign is not installed";
    ASSERT_TRUE(key.ok());
    fs::create_directories(dir / "app");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    test::WriteFile(appFile, "old program");
    // The replacement program: records how it was started.
    replacement = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "args").string() + "'\n";
    ui.RunAndWait([&] {
      u = std::make_unique<TauAutoUpgrader>(ui);
      u->VersionNumber = "3.0.4";
      u->VersionControl = TauAutoUpgraderVersionControl::byNumber;
      u->PublicKey = key.PublicKey();
      u->MessageBox = &box;
      u->ApplicationFile = appFile.string();
      u->ReplacementProgram = replacement;
      u->OnFileStart = [this](TauAutoUpgrader&, const std::string& url, uint64_t, TDateTime, bool& can) {
        events.push_back("FileStart " + url.substr(url.rfind('/') + 1) + (can ? "" : " skip"));
      };
      u->OnFileDone = [this](TauAutoUpgrader&, const std::string& name) {
        events.push_back("FileDone " + fs::path(name).filename().string());
      };
      u->OnLostFile = [this](TauAutoUpgrader&, const std::string&, long code, bool&) {
        events.push_back("LostFile " + std::to_string(code));
      };
      u->OnAborted = [this](TauAutoUpgrader&) { events.push_back("Aborted"); };
      u->OnConnLost = [this](TauAutoUpgrader&) { events.push_back("ConnLost"); };
      u->OnUpgradeFailed = [this](TauAutoUpgrader&, const std::string&) { events.push_back("Failed"); };
      u->OnEndUpgrade = [this](TauAutoUpgrader&, bool&) { events.push_back("EndUpgrade"); };
      u->OnDoOwnCloseAppMethod = [this](TauAutoUpgrader&) { events.push_back("Close"); };
    });
  }
  void TearDown() override {
    ui.RunAndWait([&] { u.reset(); });
  }

  // Serves `files` (path → body; a body "404" answers 404, "cut" stops half
  // way) with a signed info file listing `entries` after `extra` lines.
  void Publish(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& extra = {},
               const std::map<size_t, std::string>& wrongHash = {}) {
    std::string info = "#version=3.0.5\r\n" + extra;
    size_t k = 0;
    for (const auto& [name, local] : entries) {
      ++k;
      info += "#url" + (k == 1 ? std::string() : std::to_string(k)) + "=" + server.BaseUrl() + "/" + name +
              (local.empty() ? "" : "=" + local) + "\r\n";
      const auto wrong = wrongHash.find(k);
      std::string body;
      {
        std::lock_guard lock(filesMutex);
        body = files[name];
      }
      info +=
          "#sha256" + std::to_string(k) + "=" + (wrong != wrongHash.end() ? wrong->second : Sha256Hex(body)) + "\r\n";
    }
    test::WriteFile(dir / "info.inf", info);
    ASSERT_TRUE(key.Sign(dir / "info.inf"));
    Set("info.inf", info);
    Set("info.inf.minisig", test::ReadFile(dir / "info.inf.minisig"));
  }
  // The server's thread reads what the test sets.
  void Set(const std::string& path, const std::string& body) {
    std::lock_guard lock(filesMutex);
    files[path] = body;
  }
  void SetAll(std::map<std::string, std::string> all) {
    std::lock_guard lock(filesMutex);
    files = std::move(all);
  }
  void SetHeaders(const std::string& path, const std::string& lines) {
    std::lock_guard lock(filesMutex);
    headerLines[path] = lines;
  }
  Answer Serve(const test::RecordedRequest& r) {
    std::string path = r.RequestLine().substr(r.RequestLine().find(' ') + 2);
    path = path.substr(0, path.find(' '));
    std::string body;
    std::string headers;
    {
      std::lock_guard lock(filesMutex);
      const auto it = files.find(path);
      if (it == files.end() || it->second == "404") return {HttpReply(404, "Not Found", "")};
      body = it->second;
      const auto h = headerLines.find(path);
      if (h != headerLines.end()) headers = h->second;
    }
    if (body.rfind("cut:", 0) == 0)
      return {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + body.substr(4), Answer::Then::Close};
    if (body.rfind("nolength:", 0) == 0)
      return {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body.substr(9), Answer::Then::Close};
    return {HttpReply(200, "OK", body, headers)};
  }

  // Starts the check, which goes on into the run, and waits until `last`
  // has been raised (or 10 s).
  void RunUntil(const std::string& last) {
    ui.RunAndWait([&] {
      u->InfoFileURL = server.BaseUrl() + "/info.inf";
      u->CheckForUpdate(false);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      bool seen = false;
      ui.RunAndWait([&] {
        for (const auto& e : events) seen = seen || e == last;
      });
      if (seen) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no " << last;
  }
  Strings Events() {
    Strings copy;
    ui.RunAndWait([&] { copy = events; });
    return copy;
  }
  // The replacement program's arguments, once it has run.
  Strings ReplacementArguments() {
    for (int i = 0; i < 400 && !fs::exists(dir / "args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Strings args;
    std::string text = test::ReadFile(dir / "args");
    for (size_t at = 0; at < text.size();) {
      const size_t nl = text.find('\n', at);
      args.push_back(text.substr(at, nl - at));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return args;
  }
  Strings Downloads() const {
    Strings out;
    for (const auto& e : fs::directory_iterator(dir / "app"))
      if (e.path().extension() == ".uTMP") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string App(const std::string& name) const { return (dir / "app" / name).string(); }

  test::TempDir dir;
  fs::path appFile = dir / "app/kestrum-mover";
  ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "run").string()};
  ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
  test::SigningKey key;
  std::mutex filesMutex;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> headerLines;
  test::LoopbackServer server{[this](const test::RecordedRequest& r) { return Serve(r); }};
  std::string replacement;
  platform::LoopDispatcher ui;
  std::unique_ptr<TauAutoUpgrader> u;
  ScriptedBox box;
  Strings events;
};

TEST_F(UpgradeRunTest, FilesLandWhereTheirEntriesSayAndTheQueueListsTheLocalOnes) {
  SetAll({{"setup/Data.dll", "data v2"}, {"a.txt", "a v2"}, {"b.txt", "b v2"}});
  Publish({{"setup/Data.dll", ""}, {"a.txt", "%APPDATA%/kestrum-sub/a.txt"}, {"b.txt", "b.txt"}});
  RunUntil("Close");
  EXPECT_EQ(Events(), (Strings{"FileStart Data.dll", "FileDone Data.dll.uTMP", "FileStart a.txt", "FileDone a.txt.uTMP",
                               "FileStart b.txt", "FileDone b.txt.uTMP", "EndUpgrade", "Close"}));
  // Only a URL: the program's folder, found there by the folder scan.
  EXPECT_EQ(test::ReadFile(App("Data.dll.uTMP")), "data v2");
  // A macro: expanded, its folders made; relative: the program's folder.
  EXPECT_EQ(test::ReadFile(dir / "data/kestrum-sub/a.txt.uTMP"), "a v2");
  EXPECT_EQ(test::ReadFile(App("b.txt.uTMP")), "b v2");
  EXPECT_EQ(test::ReadFile(dir / "run/kestrum-upgrade/UpgraderQueue.txt"),
            (dir / "data/kestrum-sub/a.txt").string() + "\r\n" + App("b.txt") + "\r\n");
  EXPECT_EQ(ReplacementArguments(), (Strings{appFile.string(), "+/afterupgrade0"}));
  // The replacement program is the user's alone.
  struct stat st {};
  ASSERT_EQ(::stat((dir / "run/kestrum-upgrade/upgrader4").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// After the hand-over the application closes: by its own method when it has
// one, else through CloseApplication and what the application registered.
TEST_F(UpgradeRunTest, HandOverClosesTheApplication) {
  const struct {
    const char* name;
    bool ownMethod;
    const char* closedBy;
  } cases[] = {{"own method", true, "Close"}, {"registered closer", false, "Closer"}};
  SetAll({{"one", "1"}});
  Publish({{"one", ""}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.RunAndWait([&] {
      events.clear();
      if (!c.ownMethod) u->OnDoOwnCloseAppMethod = nullptr;
      SetApplicationCloser([this] { events.push_back("Closer"); });
    });
    RunUntil(c.closedBy);
    ui.RunAndWait([&] { SetApplicationCloser({}); });
    EXPECT_EQ(Events(), (Strings{"FileStart one", "FileDone one.uTMP", "EndUpgrade", c.closedBy}));
    // What the hand-over left for a replacement program that did not move it.
    fs::remove(App(std::string(kestrum::replacement::kPendingMarkerName)));
    kestrum::replacement::DiscardDownloads(App(""));
  }
}

TEST_F(UpgradeRunTest, ExternalSetupEndsTheCommandLineInOneAndNoQueueIsWritten) {
  SetAll({{"setup.exe", "setup"}});
  Publish({{"setup.exe", ""}}, "#method=1\r\n");
  RunUntil("Close");
  EXPECT_EQ(ReplacementArguments(), (Strings{appFile.string(), "+/afterupgrade1"}));
  EXPECT_FALSE(fs::exists(dir / "run/kestrum-upgrade/UpgraderQueue.txt"));
}

TEST_F(UpgradeRunTest, LostFileAsksAndEitherSkipsItOrAbortsTheRun) {
  struct Case {
    bool yes;
    const char* last;
    Strings events;
    Strings downloads;
  };
  const Case cases[] = {
      {true,
       "Close",
       {"FileStart one", "FileDone one.uTMP", "LostFile 404", "FileStart three", "FileDone three.uTMP", "EndUpgrade",
        "Close"},
       {"one.uTMP", "three.uTMP"}},
      {false, "Aborted", {"FileStart one", "FileDone one.uTMP", "LostFile 404", "Aborted"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yes ? "yes" : "no");
    ui.RunAndWait([&] { events.clear(); });
    box.shown.clear();
    box.answers = {true, c.yes};  // the upgrade question, the lost file
    SetAll({{"one", "1"}, {"two", "404"}, {"three", "3"}});
    Publish({{"one", ""}, {"two", ""}, {"three", ""}});
    Set("two", "404");
    RunUntil(c.last);
    EXPECT_EQ(Events(), c.events);
    // The upgrade question, then the lost file's.
    ASSERT_EQ(box.shown.size(), 2u) << ::testing::PrintToString(box.shown);
    EXPECT_EQ(box.shown[1], Message(21) + " #404: " + FormatMessage(28, {std::string("two")}));
    EXPECT_EQ(Downloads(), c.downloads);
    for (const auto& d : Downloads()) fs::remove(dir / "app" / d);
    fs::remove(dir / "args");
  }
}

TEST_F(UpgradeRunTest, OnlyIfSizeDifferentSkipsFilesAlreadyInPlace) {
  // The program's own file is fetched even when its size matches; a file
  // of the same size elsewhere is not; one of another size is.
  test::WriteFile(App("same.dat"), "12345");
  test::WriteFile(App("other.dat"), "123");
  SetAll({{"kestrum-mover", "new program"}, {"same.dat", "abcde"}, {"other.dat", "abcde"}});
  test::WriteFile(appFile, std::string(11, 'x'));
  Publish({{"kestrum-mover", ""}, {"same.dat", ""}, {"other.dat", ""}});
  ui.RunAndWait([&] { u->MiscFilesUpgrade = TauMiscFilesUpgradeBehavior::mfuOnlyIfSizeDifferent; });
  RunUntil("Close");
  EXPECT_EQ(Events(), (Strings{"FileStart kestrum-mover", "FileDone kestrum-mover.uTMP", "FileStart same.dat skip",
                               "FileStart other.dat", "FileDone other.dat.uTMP", "EndUpgrade", "Close"}));
  EXPECT_EQ(Downloads(), (Strings{"kestrum-mover.uTMP", "other.dat.uTMP"}));

  // A list of one entry is never skipped.
  ui.RunAndWait([&] { events.clear(); });
  for (const auto& d : Downloads()) fs::remove(dir / "app" / d);
  fs::remove(dir / "args");
  Set("same.dat", "12345");
  Publish({{"same.dat", ""}});
  RunUntil("Close");
  EXPECT_EQ(Downloads(), (Strings{"same.dat.uTMP"}));
}

TEST_F(UpgradeRunTest, FileTakesTheTimeTheServerGives) {
  SetAll({{"f", "x"}});
  SetHeaders("f", "Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n");
  Publish({{"f", ""}});
  RunUntil("Close");
  const TDateTime expected = ParseHTTPDate("Wed, 21 Oct 2015 07:28:00 GMT");
  EXPECT_NEAR(FileWriteTime(App("f.uTMP")), expected, 2.0 / 86400);
}

// Every way a run ends without replacing anything: the program's folder
// keeps no download and the replacement program is never started.
TEST_F(UpgradeRunTest, RunsThatReplaceNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::map<size_t, std::string> wrongHash;
    std::string last;
    bool withoutReplacementProgram = false;
    bool diskFull = false;  // every write past 16 KiB fails (EFBIG), as on a full disk
  };
  const Case cases[] = {
      {"no replacement program to hand over to", {{"one", ""}}, {}, "Failed", true},
      {"a file other than the one signed", {{"one", ""}, {"two", ""}}, {{2, std::string(64, 'a')}}, "Failed"},
      {"a file without a hash", {{"one", ""}}, {{1, ""}}, "Failed"},
      {"a file that cannot be created", {{"one", "blocker/one"}}, {}, "Failed"},  // a file where its folder goes
      {"an address that names no file", {{"", ""}}, {}, "Failed"},
      {"the connection cut", {{"cut", ""}}, {}, "ConnLost"},
      {"the connection cut, into folders of its own", {{"cut", "new/sub/cut"}}, {}, "ConnLost"},
      // Told as the disk, not as the network or a wrong file, and nothing of it kept.
      {"a disk that fills up", {{"full", ""}}, {}, "Failed", false, true},
      {"a disk that fills up, no length given", {{"fullnl", ""}}, {}, "Failed", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.RunAndWait([&] {
      events.clear();
      u->ReplacementProgram = c.withoutReplacementProgram ? std::string_view() : std::string_view(replacement);
    });
    SetAll({{"one", "1"},
            {"two", "2"},
            {"cut", "cut:half"},
            {"", "root"},
            {"full", std::string(64 * 1024, 'x')},
            {"fullnl", "nolength:" + std::string(64 * 1024, 'x')}});
    test::WriteFile(App("blocker"), "");
    Publish(c.entries, {}, c.wrongHash);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    if (c.diskFull) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit small{16 * 1024, before.rlim_max};
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    RunUntil(c.last);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const auto& e : Events()) EXPECT_NE(e, "Close");
    if (c.diskFull) {
      ui.RunAndWait([&] {
        ASSERT_FALSE(box.shown.empty());
        EXPECT_NE(box.shown.back().find("disk is full"), std::string::npos) << box.shown.back();
      });
    }
    // Whatever ended the run, its partial files are gone now, not at the next start.
    EXPECT_EQ(RecoverInterruptedUpgrade(appFile.string()), LeftoverUpgrade::None);
    EXPECT_TRUE(Downloads().empty()) << ::testing::PrintToString(Downloads());
    EXPECT_FALSE(fs::exists(App("new")));  // nor the folders it made
    EXPECT_FALSE(fs::exists(dir / "args"));
    EXPECT_EQ(test::ReadFile(appFile), "old program");
  }
}

// A replacement program that cannot be written (the private folder's disk
// is full) is told with its cause, and the verified download is kept for the
// next start, which puts it in place.
TEST_F(UpgradeRunTest, AFullDiskForTheReplacementProgramKeepsTheVerifiedDownload) {
  const std::string big = replacement + "#" + std::string(256 * 1024, 'x') + "\n";
  ui.RunAndWait([&] { u->ReplacementProgram = big; });
  SetAll({{"one", "1"}});
  Publish({{"one", "one.txt"}});
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{64 * 1024, before.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  RunUntil("Failed");
  ::setrlimit(RLIMIT_FSIZE, &before);
  ui.RunAndWait([&] {
    ASSERT_FALSE(box.shown.empty());
    EXPECT_NE(box.shown.back().find("The disk is full; the replacement program cannot be written"), std::string::npos)
        << box.shown.back();
    EXPECT_NE(box.shown.back().find("is kept"), std::string::npos) << box.shown.back();
  });
  EXPECT_EQ(test::ReadFile(App("one.txt.uTMP")), "1");
  EXPECT_EQ(RecoverInterruptedUpgrade(appFile.string()), LeftoverUpgrade::Finished);
  EXPECT_EQ(test::ReadFile(App("one.txt")), "1");
  EXPECT_TRUE(Downloads().empty());
}

// Links put at the names the run writes (the download, its journal) are
// replaced, never written through: the files they point to outside the
// install keep their content and their mode.
TEST_F(UpgradeRunTest, LinksAtItsFileNamesAreNeverWrittenThrough) {
  const std::string journal = App(std::string(kestrum::replacement::kDownloadJournalName));
  const struct {
    const char* name;
    std::string at;
  } cases[] = {{"the download", App("one.uTMP")}, {"the download journal", journal}};
  SetAll({{"one", "1"}});
  Publish({{"one", ""}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.RunAndWait([&] { events.clear(); });
    test::WriteFile(dir / "outside", "the seller's file");
    fs::permissions(dir / "outside", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    fs::create_symlink(dir / "outside", c.at);
    RunUntil("Close");
    EXPECT_EQ(test::ReadFile(dir / "outside"), "the seller's file");
    EXPECT_EQ(fs::status(dir / "outside").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::is_symlink(App("one.uTMP")));
    EXPECT_EQ(test::ReadFile(App("one.uTMP")), "1");
    fs::remove(App(std::string(kestrum::replacement::kPendingMarkerName)));
    kestrum::replacement::DiscardDownloads(App(""));
    fs::remove(journal);
  }
}

// A run of another session (another XDG_RUNTIME_DIR) holds the install's
// upgrade lock while it downloads: a start here neither discards its files
// nor runs an upgrade of its own beside it.
TEST_F(UpgradeRunTest, AnotherSessionsDownloadIsLeftAlone) {
  test::WriteFile(App("one.uTMP"), "half of another session's download");
  int other = -1;
  {
    ScopedEnv session("XDG_RUNTIME_DIR", (dir / "run").string() + "-other");
    fs::create_directories(dir / "run-other");
    other = kestrum::replacement::LockUpgrade(App(""), false, nullptr);
    ASSERT_GE(other, 0);
  }
  EXPECT_EQ(RecoverInterruptedUpgrade(appFile.string()), LeftoverUpgrade::None);
  SetAll({{"one", "1"}});
  Publish({{"one", ""}});
  RunUntil("Failed");
  EXPECT_EQ(Events(), (Strings{"Aborted", "Failed"}));
  ui.RunAndWait([&] {
    ASSERT_FALSE(box.shown.empty());
    EXPECT_NE(box.shown.back().find("Another upgrade"), std::string::npos) << box.shown.back();
  });
  EXPECT_EQ(test::ReadFile(App("one.uTMP")), "half of another session's download");
  kestrum::replacement::UnlockUpgrade(other);
  // Once it is gone, its leftovers are this start's to discard.
  EXPECT_EQ(RecoverInterruptedUpgrade(appFile.string()), LeftoverUpgrade::Discarded);
  EXPECT_TRUE(Downloads().empty());
}

// The progress window as the run feeds it: each file starts with "Preparing"
// (message 22) until its first data arrives.
TEST_F(UpgradeRunTest, EachFileIsPreparingUntilItsFirstData) {
  class RecordingWindows : public UpgradeWindows {
   public:
    bool ShowUpgradeQuestion(const std::string&) override { return true; }
    void ShowProgressWindow(UpgradeWindowsHost&) override {}
    void UpdateProgress(const UpgradeProgress& p) override {
      lines.push_back(std::to_string(p.FileNumber) + " " + FormatProgress(p).EstimatedTime);
      receiving.push_back(p.Known == UpgradeProgress::Stage::Receiving);
    }
    void ShowFinishedState() override {}
    bool ProgressWindowOpen() const override { return false; }
    void CloseProgressWindow() override {}
    bool ShowPasswordDialog(UpgradeWindowsHost&) override { return false; }
    Strings lines;
    std::vector<bool> receiving;
  } windows;
  SetAll({{"one", std::string(100000, '1')}, {"two", std::string(100000, '2')}});
  Publish({{"one", ""}, {"two", ""}});
  ui.RunAndWait([&] { u->Windows = &windows; });
  RunUntil("Close");
  ui.RunAndWait([&] {
    u->Windows = nullptr;
    const std::string preparing = Message(22);
    // File start, then its size: both before any data.
    for (const char* file : {"1", "2"}) {
      const auto first = std::find_if(windows.lines.begin(), windows.lines.end(),
                                      [&](const std::string& l) { return l.rfind(file, 0) == 0; });
      ASSERT_GE(windows.lines.end() - first, 3) << file;
      EXPECT_EQ(first[0], std::string(file) + " " + preparing);
      EXPECT_EQ(first[1], std::string(file) + " " + preparing);
      const size_t at = static_cast<size_t>(first - windows.lines.begin());
      EXPECT_FALSE(windows.receiving[at] || windows.receiving[at + 1]) << file;
      EXPECT_TRUE(windows.receiving[at + 2]) << file;
      EXPECT_EQ(windows.lines[at + 2].find(preparing), std::string::npos) << file;
    }
  });
}

TEST_F(UpgradeRunTest, AutomaticCheckWaitsUntilOnlineAndChecksOnce) {
  SetAll({{"f", "x"}});
  Publish({{"f", ""}});
  std::atomic<int> online{0};
  ui.RunAndWait([&] {
    u->InfoFileURL = server.BaseUrl() + "/info.inf";
    u->OnBeginUpgrade = [this](TauAutoUpgrader&, const std::string&, TauUpgradeMethod, const Strings&, bool& can) {
      events.push_back("BeginUpgrade");
      can = false;
    };
    u->OnLaterUpgrade = [this](TauAutoUpgrader&) { events.push_back("Later"); };
    // Offline for the first two ticks.
    u->OnlineTest = [&online] { return ++online > 2; };
    u->AutoCheckDelay = 20;
    u->SetAutoCheck(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Events(), (Strings{"BeginUpgrade", "Later"}));
  EXPECT_GE(online.load(), 3);
  size_t infoRequests = 0;
  for (const auto& r : server.Requests()) infoRequests += r.RequestLine().find("/info.inf ") != std::string::npos;
  EXPECT_EQ(infoRequests, 1u) << "one check per run once the host was reached";

  // Switched off, the timer no longer ticks.
  ui.RunAndWait([&] { u->SetAutoCheck(false); });
  const int ticks = online.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(online.load(), ticks);
}

}  // namespace
}  // namespace kestrum::upgrader
