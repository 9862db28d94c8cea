// The journal of an unfinished move: read back whole lines only, one per
// package, service, account and album choice, gone with the backups of its time.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "TestSupport.h"
#include "moving/MoveJournal.h"

namespace kestrum {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Keys(const MoveJournal& journal) {
  std::vector<std::string> keys;
  for (const auto& entry : journal.Entries()) keys.push_back(entry.key);
  return keys;
}

void AppendBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

class MoveJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(package, "package");
    Backup(dir / "bakcsv_20261213100000.csv");
  }
  // A backup copy of the package, as the loader makes one.
  void Backup(const std::filesystem::path& copy) {
    test::WriteFile(copy, "package");
    test::WriteFile(std::filesystem::path(copy) += ".source",
                    std::filesystem::absolute(package).lexically_normal().string());
  }
  std::unique_ptr<MoveJournal> Open(const JournalPlace& at, const std::string& sites = "allsite") {
    return MoveJournal::Open(at, package.string(), sites);
  }

  test::TempDir dir;
  std::filesystem::path package = dir / "shop.csv";
  JournalPlace place{dir.path(), "http://svc", "seller"};
};

TEST_F(MoveJournalTest, ReadsBackWhatWasWrittenUnderItsOwnKeyOnly) {
  auto journal = Open(place);
  ASSERT_TRUE(journal);
  EXPECT_TRUE(journal->Entries().empty());
  EXPECT_FALSE(std::filesystem::exists(journal->File())) << "nothing is written before the first picture";
  journal->Append({"http://p/a\tb.jpg", "http://n/1", 3});
  journal->Append({"file:/home/u/x.jpg#5:abc", std::nullopt, 4});
  journal.reset();

  const auto again = Open(place);
  ASSERT_EQ(again->Entries().size(), 2u);
  EXPECT_EQ(again->Entries()[0].key, "http://p/a\tb.jpg");
  EXPECT_EQ(again->Entries()[0].newAddress, "http://n/1");
  EXPECT_EQ(again->Entries()[0].row, 3);
  EXPECT_EQ(again->Entries()[1].newAddress, std::nullopt);

  const std::pair<const char*, std::unique_ptr<MoveJournal>> others[] = {
      {"another account", Open({dir.path(), "http://svc", "other"})},
      {"another service", Open({dir.path(), "http://svc2", "seller"})},
      {"another album choice", Open(place, "1001")},
  };
  for (const auto& [what, other] : others) EXPECT_TRUE(other->Entries().empty()) << what;
}

// A power cut may leave half a line, or a line whose bytes never reached the
// disk; only whole lines count, and writing goes on behind them.
TEST_F(MoveJournalTest, TornAndDamagedLinesAreSkipped) {
  auto journal = Open(place);
  journal->Append({"http://p/1", "http://n/1", 1});
  journal->Append({"http://p/2", "http://n/2", 2});
  const auto file = journal->File();
  journal.reset();
  std::string text = test::ReadFile(file);
  const size_t second = text.find("http://p/2");
  text[second + 9] = '9';  // its checksum no longer holds
  test::WriteFile(file, text);
  AppendBytes(file, "m\t3\thttp://p/3\t=http://n/");  // cut off mid-line

  journal = Open(place);
  EXPECT_EQ(Keys(*journal), (std::vector<std::string>{"http://p/1"}));
  journal->Append({"http://p/4", "http://n/4", 4});
  journal.reset();
  EXPECT_EQ(Keys(*Open(place)), (std::vector<std::string>{"http://p/1", "http://p/4"}));
}

TEST_F(MoveJournalTest, GoesWhenTheMoveCompletesOrWithTheBackupsOfItsTime) {
  auto journal = Open(place);
  journal->Append({"http://p/1", "http://n/1", 1});
  journal->Remove();
  EXPECT_FALSE(std::filesystem::exists(journal->File()));
  EXPECT_TRUE(Open(place)->Entries().empty());

  journal = Open(place);
  journal->Append({"http://p/1", "http://n/1", 1});
  const auto file = journal->File();
  journal.reset();
  // A copy older than its last line is kept: the journal stays.
  MoveJournal::Prune(dir.path());
  EXPECT_TRUE(std::filesystem::exists(file));
  // The copies of its time pruned, only later ones left: it goes too.
  const auto lastLine = std::filesystem::last_write_time(file);
  std::filesystem::remove(dir / "bakcsv_20261213100000.csv");
  Backup(dir / "bakcsv_20261213110000.csv");
  std::filesystem::last_write_time(dir / "bakcsv_20261213110000.csv", lastLine + 1h);
  MoveJournal::Prune(dir.path());
  EXPECT_FALSE(std::filesystem::exists(file));
  // A journal of no known package is pruned as well.
  test::WriteFile(dir / "movejournal_0123456789abcdef.txt", "junk\n");
  MoveJournal::Prune(dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / "movejournal_0123456789abcdef.txt"));
}

}  // namespace
}  // namespace kestrum
