// A move cut off by kill -9 is taken up without sending again what it had
// moved: the two runs together send each distinct picture once (the cut one
// may lose the reply of the picture it was sending), and a shop's shared
// pictures are sent once in all.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "CliRunner.h"
#include "StandIn.h"

namespace kestrum::test {
namespace {

using namespace std::chrono_literals;

constexpr int kItems = 40;

// Two banners every item shows, and one picture of its own.
std::string Description(int n) {
  return R"(<img src="{src}/spring-1.jpg"><p>item )" + std::to_string(n) + R"(</p><img src="{src}/spring-2.jpg?item=)" +
         std::to_string(n) + R"("><img src="{src}/summer-1.jpg">)";
}
constexpr uint64_t kDistinct = 2 + kItems;

// kMoveAccounts, with a transfer that takes a while, so that the kill comes mid-move.
std::string SlowTransfers() {
  std::string config(kMoveAccounts);
  config.insert(config.rfind('}'), R"(, "transferDelayMs": 30)");
  return config;
}

class CliMoveResumed : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> descriptions;
    for (int n = 0; n < kItems; ++n) descriptions.push_back(Description(n));
    standIn.WritePackage(descriptions);
  }

  CliProcess Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"move", "--service", standIn.url(), "--user", "seller", "--password", "secret"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(standIn.Package().string());
    return CliProcess(args, standIn.Cli());
  }

  // Every item ends with all three pictures at their new addresses.
  void ExpectAllMoved() {
    const std::vector<std::string> moved = standIn.MovedDescriptions();
    ASSERT_EQ(moved.size(), static_cast<size_t>(kItems));
    for (int n = 0; n < kItems; ++n)
      EXPECT_EQ(moved[n], "<img src=\"{new:spring-1}\"><p>item " + std::to_string(n) +
                              "</p><img src=\"{new:spring-2}\"><img src=\"{new:summer-1}\">");
  }

  StandIn standIn{SlowTransfers()};
};

TEST_F(CliMoveResumed, KilledMidMoveTheNextRunSendsOnlyWhatWasNotMoved) {
  CliProcess cut = Start();
  ASSERT_TRUE(cut.Started());
  ASSERT_TRUE(WaitForSettled(cut, 12));
  cut.Signal(SIGKILL);
  EXPECT_EQ(cut.Wait(30s), 128 + SIGKILL);
  const uint64_t sentByCut = standIn.Transfers();
  EXPECT_GE(sentByCut, 2u + 12u);
  EXPECT_EQ(standIn.Journals().size(), 1u) << "the cut move left no journal";

  CliProcess resumed = Start();
  EXPECT_EQ(resumed.Wait(60s), 0) << resumed.Err();
  const uint64_t sentByResume = standIn.Transfers() - sentByCut;
  EXPECT_NE(resumed.out.find("继续上次未完成的搬家：已搬家的 "), std::string::npos) << resumed.out;
  // The kill may cost the one picture whose reply it cut off.
  EXPECT_GE(sentByCut + sentByResume, kDistinct);
  EXPECT_LE(sentByCut + sentByResume, kDistinct + 1);
  ExpectAllMoved();
  EXPECT_TRUE(standIn.Journals().empty()) << "the completed move left its journal";
}

// Another album choice is another move: nothing of the cut one is taken over,
// and --no-reuse sends every place of every item.
TEST_F(CliMoveResumed, AnotherAlbumChoiceTakesNothingOverAndNoReuseSendsEveryPlace) {
  CliProcess cut = Start();
  ASSERT_TRUE(WaitForSettled(cut, 5));
  cut.Signal(SIGKILL);
  EXPECT_EQ(cut.Wait(30s), 128 + SIGKILL);
  const uint64_t sentByCut = standIn.Transfers();

  CliProcess other = Start({"--sites", "1001;1002", "--jobs", "4"});
  EXPECT_EQ(other.Wait(60s), 0) << other.Err();
  EXPECT_EQ(other.out.find("继续上次未完成的搬家"), std::string::npos);
  const uint64_t sentByOther = standIn.Transfers() - sentByCut;
  // Unsaved items send their own pictures again, the banners once more.
  EXPECT_GE(sentByOther, kDistinct - sentByCut + 2);
  EXPECT_LE(sentByOther, kDistinct);
  ExpectAllMoved();

  standIn.WritePackage([] {
    std::vector<std::string> descriptions;
    for (int n = 0; n < kItems; ++n) descriptions.push_back(Description(n));
    return descriptions;
  }());
  const uint64_t before = standIn.Transfers();
  CliProcess everyPlace = Start({"--no-reuse"});
  EXPECT_EQ(everyPlace.Wait(60s), 0) << everyPlace.Err();
  EXPECT_EQ(standIn.Transfers() - before, 3u * kItems);
  ExpectAllMoved();
}

}  // namespace
}  // namespace kestrum::test
