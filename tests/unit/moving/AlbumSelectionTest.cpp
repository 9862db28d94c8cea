/*
 * Checks how the album list is filled from the run's tables and how the seller's album choice
 * becomes the sites value and site type of an analysis request. ListOfAlbums records the names it
 * receives and counts select-all calls. WithAlbums builds tables holding n albums. The cases check
 * three things: only the first filling adds entries, "all pictures" overrides any ticks, and a
 * choice that yields nothing leaves the earlier selection as it was.
 */
#include <gtest/gtest.h>

#include "moving/AlbumSelection.h"
#include "moving/PictureAnalysis.h"

namespace kestrum {
namespace {

// Keeps the added names and counts ChooseAll calls, so a test can tell whether FillSiteList filled
// the list or skipped it.
class ListOfAlbums : public SiteListView {
 public:
  std::vector<std::string> entries;
  int allChosen = 0;
  size_t EntryCount() const override { return entries.size(); }
  void ChooseAll() override { ++allChosen; }
  void AddSiteItem(const std::string& name) override { entries.push_back(name); }
};

RunTables WithAlbums(int n) {
  RunTables t;
  // Ids and names are numbered from 1. For n = 2 the list is {"id1", "album1", "0"}, {"id2",
  // "album2", "0"}.
  for (int i = 1; i <= n; ++i) t.websiteList.push_back({"id" + std::to_string(i), "album" + std::to_string(i), "0"});
  return t;
}

TEST(FillSiteList, FillsOnceAndKeepsTheFirstAccountsAlbums) {
  RunTables tables;
  ListOfAlbums list;
  FillSiteList(tables, list);  // first showing: no login yet
  EXPECT_EQ(list.allChosen, 1);
  EXPECT_TRUE(list.entries.empty());

  tables = WithAlbums(2);
  FillSiteList(tables, list);
  EXPECT_EQ(list.entries, (std::vector<std::string>{"album1", "album2"}));
  EXPECT_EQ(list.allChosen, 2);

  // A second login appends its albums; the list is not filled again.
  tables.websiteList.push_back({"other", "other album", "0"});
  // The list already holds two entries, so this call neither adds "other album" nor chooses all
  // again.
  FillSiteList(tables, list);
  EXPECT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.allChosen, 2);
}

TEST(CollectSelectedSites, ChoicesAndTheSitesTheyGive) {
  struct Case {
    const char* name;
    int albums;
    AlbumChoice choice;
    bool ok;
    std::string sites, sitetype;
  };
  const Case cases[] = {
      {"all pictures", 4, {true, {}}, true, "allsite", "2"},
      {"all pictures ignores ticks", 4, {true, {false, true, false, true}}, true, "allsite", "2"},
      {"second and fourth", 4, {false, {false, true, false, true}}, true, "id2;id4", "1"},
      {"one album", 4, {false, {true}}, true, "id1", "1"},
      {"none ticked", 4, {false, {false, false, false, false}}, false, "before", "1"},
      {"account without albums", 0, {false, {}}, false, "before", "1"},
  };
  for (const auto& c : cases) {
    RunTables tables = WithAlbums(c.albums);
    // The "before" selection shows what a failed collect leaves behind: every case with ok false
    // still expects "before" and site type "1".
    tables.selectedSites = {{"before", "before", "0"}};
    EXPECT_EQ(CollectSelectedSites(tables, c.choice), c.ok) << c.name;
    EXPECT_EQ(SitesParam(tables), c.sites) << c.name;
    const AnalysisRequest r = MakeAnalysisRequest(tables, "d");
    EXPECT_EQ(r.sites, c.sites) << c.name;
    EXPECT_EQ(r.sitetype, c.sitetype) << c.name;
  }
}

// An "allsite" entry alongside another id is just joined with ";" and gives type "1", not the "2"
// that all pictures gives.
TEST(SitesParam, OnlyALoneAllsiteEntryMeansAll) {
  RunTables tables;
  EXPECT_EQ(SitesParam(tables), "");
  tables.selectedSites = {{"allsite", "allsite", "0"}, {"id2", "b", "0"}};
  EXPECT_EQ(SitesParam(tables), "allsite;id2");
  EXPECT_EQ(SiteType(SitesParam(tables)), "1");
}

}  // namespace
}  // namespace kestrum
