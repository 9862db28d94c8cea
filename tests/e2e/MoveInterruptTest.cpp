// Nothing is lost when a move is cut off: however the process ends, the
// package file loads, and every item the file already shows as moved is
// complete; the next run goes on from there.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "CliRunner.h"
#include "StandIn.h"

namespace kestrum::test {
namespace {

using namespace std::chrono_literals;

constexpr int kItems = 300;
const char* const kStems[] = {"spring-1", "spring-2", "summer-1"};

// Item n's description with the pictures of `moved` (bit j: picture j) at
// their new addresses.
std::string Description(int n, unsigned moved) {
  std::string d = "<p>item " + std::to_string(n) + "</p>";
  for (unsigned j = 0; j < 3; ++j) {
    const std::string stem = kStems[j];
    d += moved & (1u << j) ? R"(<img src="{new:)" + stem + R"(}">)"
                           : R"(<img src="{src}/)" + stem + ".jpg?item=" + std::to_string(n) + R"(">)";
  }
  return d;
}

class CliMoveInterrupted : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> descriptions;
    for (int n = 0; n < kItems; ++n) descriptions.push_back(Description(n, 0));
    standIn.WritePackage(descriptions);
  }

  CliProcess Start() {
    std::vector<std::string> args = {"move", "--service", standIn.url(), "--user", "seller", "--password", "secret"};
    if (jobs > 1) args.insert(args.end(), {"--jobs", std::to_string(jobs)});
    args.push_back(standIn.Package().string());
    return CliProcess(args, standIn.Cli());
  }

  // Checks the package on disk and returns how many items it shows fully
  // moved. Every item is at its original text or has some of its pictures at
  // new addresses; only `partial` items may be moved in part, and moved items
  // come first, but for the jobs - 1 items that were still in flight beside
  // the last one saved.
  size_t MovedPrefix(int partial) {
    std::vector<std::string> descriptions;
    try {
      descriptions = standIn.MovedDescriptions();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      return 0;
    }
    EXPECT_EQ(descriptions.size(), static_cast<size_t>(kItems));
    size_t movedCount = 0;
    int partialSeen = 0, notMoved = 0, holes = 0;
    for (int n = 0; n < kItems && n < static_cast<int>(descriptions.size()); ++n) {
      unsigned moved = 0;
      for (unsigned j = 0; j < 3; ++j)
        if (descriptions[n].find("{new:" + std::string(kStems[j]) + "}") != std::string::npos) moved |= 1u << j;
      EXPECT_EQ(descriptions[n], Description(n, moved)) << "item " << n;
      if (moved == 7) {
        ++movedCount;
        holes = notMoved;
        continue;
      }
      ++notMoved;
      if (moved != 0) ++partialSeen;
    }
    EXPECT_LE(partialSeen, partial) << "items moved in part";
    // A partly moved item may stand between the moved ones and the rest;
    // with several jobs, so may the items in flight beside the last one saved.
    EXPECT_LE(holes, jobs - 1) << "items not moved before a moved one";
    return movedCount;
  }

  // SIGKILL at several moments: at the start, after some items, in between
  // (a little later than a line, so also inside a save or a transfer).
  void KillTrials();

  StandIn standIn;
  int jobs = 1;
};

void CliMoveInterrupted::KillTrials() {
  struct Moment {
    int moreItems;
    std::chrono::milliseconds later;
  } moments[] = {{0, 0ms}, {7, 0ms}, {23, 3ms}, {41, 11ms}, {12, 1ms}, {60, 0ms}};
  size_t saved = 0;
  for (const auto& m : moments) {
    SCOPED_TRACE("kill after " + std::to_string(saved + m.moreItems) + " items settled");
    CliProcess cli = Start();
    ASSERT_TRUE(cli.Started());
    // Items already in the file settle at once without transfers, so count from there.
    if (m.moreItems == 0 ? cli.ReadLine(30s).has_value() : WaitForSettled(cli, static_cast<int>(saved) + m.moreItems)) {
      std::this_thread::sleep_for(m.later);
      cli.Signal(SIGKILL);
      EXPECT_EQ(cli.Wait(30s), 128 + SIGKILL);
    } else {
      EXPECT_EQ(cli.Wait(30s), 0) << cli.Err();
    }
    const size_t now = MovedPrefix(0);
    EXPECT_GE(now, saved) << "items saved before were lost";
    saved = std::max(saved, now);
  }
  EXPECT_GT(saved, 0u) << "no save was ever seen: the kills came too early to show anything";

  CliProcess last = Start();
  EXPECT_EQ(last.Wait(60s), 0) << last.Err();
  EXPECT_EQ(MovedPrefix(0), static_cast<size_t>(kItems));
}

TEST_F(CliMoveInterrupted, KilledAtAnyMomentThePackageKeepsEverySavedItem) {
  KillTrials();
}

// With several items in flight only whole items are ever saved.
TEST_F(CliMoveInterrupted, KilledWithFourJobsThePackageKeepsEverySavedItemWhole) {
  jobs = 4;
  KillTrials();
}

// Ctrl-C ends the run at once; the item in hand may keep the pictures moved
// so far, and the next run finishes the rest.
TEST_F(CliMoveInterrupted, CtrlCStopsPromptlyWithThePackageWhole) {
  CliProcess cli = Start();
  ASSERT_TRUE(WaitForSettled(cli, 20));
  cli.Signal(SIGINT);
  // Far above the few milliseconds a stop takes; a run that goes on fails here.
  EXPECT_EQ(cli.Wait(5s), 130);
  EXPECT_NE(cli.Err().find("interrupted"), std::string::npos) << cli.Err();
  EXPECT_GE(MovedPrefix(1), 20u);

  CliProcess again = Start();
  EXPECT_EQ(again.Wait(60s), 0) << again.Err();
  EXPECT_EQ(MovedPrefix(0), static_cast<size_t>(kItems));
}

}  // namespace
}  // namespace kestrum::test
