// An export cut off half-way never leaves a broken archive, and never leaves
// temporary files for good: Ctrl-C and SIGTERM make it clean up itself, and
// what a killed export left is removed by the next export of that archive.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>

#include "CliRunner.h"

namespace kestrum::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

enum class Temporary { Ours, Library };  // the file we create, or the one libzip writes through it

struct Trial {
  const char* name;
  int signal;
  Temporary waitFor;
  uintmax_t written;    // bytes that temporary holds at least
  bool earlierArchive;  // an older archive is there and replaced with --force
};

class CliExportInterrupted : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "shop");
    WriteFile(dir / "shop.csv", "csv");
    // Noise does not compress, so each trial has tens of megabytes to write.
    std::mt19937_64 rng(7);
    for (int f = 0; f < 4; ++f) {
      std::string data(8 << 20, '\0');
      for (size_t i = 0; i + 8 <= data.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(data.data() + i, &v, 8);
      }
      WriteFile(dir / ("shop/p" + std::to_string(f) + ".jpg"), data);
    }
  }

  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
  }

  static bool IsTemporary(const std::string& name, Temporary kind) {
    const size_t mark = name.find(".kestrum-partial-");
    if (mark == std::string::npos) return false;
    return kind == Temporary::Ours || name.find('.', mark + 1) != std::string::npos;
  }

  // Waits until the export has got that far and stops it there (SIGSTOP), so
  // the signal of the trial meets it at that point however loaded the
  // machine is; false when it ended before.
  bool HoldAt(CliProcess& cli, Temporary kind, uintmax_t written) const {
    const auto deadline = CliProcess::Clock::now() + 60s;
    while (CliProcess::Clock::now() < deadline && !cli.Ended()) {
      for (const auto& e : fs::directory_iterator(dir.path())) {
        std::error_code ec;
        if (!IsTemporary(e.path().filename().string(), kind) || fs::file_size(e.path(), ec) < written || ec) continue;
        cli.Signal(SIGSTOP);
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> Args(bool force) const {
    std::vector<std::string> args = {"export", (dir / "shop.csv").string(), (dir / "out.zip").string()};
    if (force) args.push_back("--force");
    return args;
  }

  TempDir dir;
  const std::set<std::string> package = {"shop", "shop.csv"};
};

TEST_F(CliExportInterrupted, NoTemporaryOutlivesTheNextExport) {
  const Trial trials[] = {
      {"SIGKILL as the export starts", SIGKILL, Temporary::Ours, 0, false},
      {"SIGKILL as the archive is begun", SIGKILL, Temporary::Library, 0, false},
      {"SIGKILL half-way", SIGKILL, Temporary::Library, 12 << 20, true},
      {"Ctrl-C as the export starts", SIGINT, Temporary::Ours, 0, false},
      {"Ctrl-C half-way", SIGINT, Temporary::Library, 12 << 20, true},
      {"SIGTERM as the archive is begun", SIGTERM, Temporary::Library, 0, false},
  };
  for (const auto& t : trials) {
    SCOPED_TRACE(t.name);
    std::error_code ec;
    fs::remove(dir / "out.zip", ec);
    if (t.earlierArchive) WriteFile(dir / "out.zip", "earlier file");

    CliProcess cli(Args(t.earlierArchive));
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(HoldAt(cli, t.waitFor, t.written)) << "the export ended before it could be cut off: " << cli.Err();
    cli.Signal(t.signal);
    cli.Signal(SIGCONT);
    const int status = cli.Wait(60s);
    std::set<std::string> expected = package;
    if (t.earlierArchive) expected.insert("out.zip");
    if (t.earlierArchive) {
      EXPECT_EQ(ReadFile(dir / "out.zip"), "earlier file");
    }
    if (t.signal == SIGKILL) {
      EXPECT_EQ(status, 128 + SIGKILL);
      EXPECT_GT(Listing().size(), expected.size()) << "a killed export cleaned up: the trial shows nothing";
      // The next export of that archive removes what the killed one left.
      const CliResult next = RunCli(Args(true));
      ASSERT_EQ(next.status, 0) << next.err;
      expected.insert("out.zip");
      EXPECT_EQ(std::system(("unzip -tqq " + ShellQuote((dir / "out.zip").string()) + " >/dev/null").c_str()), 0);
    } else {
      EXPECT_EQ(status, 130) << cli.Err();
      EXPECT_NE(cli.Err().find("interrupted"), std::string::npos) << cli.Err();
    }
    EXPECT_EQ(Listing(), expected);
  }
}

}  // namespace
}  // namespace kestrum::test
