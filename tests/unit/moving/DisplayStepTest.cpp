/*
 * Checks how one item's picture results become a display step: coloured log lines, an optional
 * grid cell, totals and a completion notice. The same call settles the item's status to "1" for
 * done or "2" for failed, or leaves it at "0". Pic and Item build the pictures and items each case
 * needs. Further tests cover settling an item as failed, showing an item when its grid row is
 * picked, choosing the cell colour, mapping row numbers to grid rows, and turning statuses into
 * the percent line and the counters.
 */
#include <gtest/gtest.h>

#include "RecordingView.h"
#include "TestSupport.h"
#include "moving/DisplayStep.h"

namespace kestrum {
namespace {

using test::G;
using test::RecordingView;
using test::U;

// Only status 1 gets a new address, "n/" plus the old one, so Pic("a", 1).newUrl is "n/a". Every
// other status leaves newUrl empty.
imageStru Pic(const std::string& url, int32_t status, const std::string& error = "") {
  imageStru image;
  image.url = url;
  image.status = status;
  image.errorMsg = error;
  if (status == 1) image.newUrl = "n/" + url;
  return image;
}

// The title is "t" plus the row number, so Item("4", ...) is logged as 宝贝(t4).
baobeiStru Item(const std::string& rowNo, const std::string& status, std::vector<imageStru> images = {}) {
  baobeiStru b;
  b.rowNo = rowNo;
  b.title = "t" + rowNo;
  b.status = status;
  b.images = std::move(images);
  return b;
}

TEST(ShowBaobeiState, LogCellAndStatus) {
  struct Case {
    const char* name;
    baobeiStru item;
    std::vector<std::string> log;  // "colour: text", UTF-8
    std::string cell;              // "" when the cell is left alone
    std::string status;
  };
  // A repairCount of 1 makes the step add two advice lines after the picture errors, as the second
  // case expects.
  baobeiStru repaired = Item("0", "0", {Pic("a", 1), Pic("b", 2, "gone")});
  repaired.repairCount = 1;
  baobeiStru analysisFailed = Item("0", "0");
  analysisFailed.errorMsg = G("网络出现错误，请稍后再试。");
  // This item is already at "2" with no repair count. Shown again it stays failed and gets no
  // advice lines.
  baobeiStru failedNoRepairYet = Item("0", "2", {Pic("a", 2, "x")});
  // The seller's quotes, as the package field holds them.
  baobeiStru quoted = Item("0", "0", {Pic("a", 1)});
  // The log shows this title with the outer quotes dropped and each doubled quote reduced to one.
  // The table keeps the raw field, as the last check in the loop confirms.
  quoted.title = G("\"男士\"\"休闲\"\"衬衫\"");
  // The picture counts as moved but has no new address. It is logged in black as keeping its old
  // address and still counts toward 完成.
  imageStru keptOld = Pic("a", 1);
  keptOld.newUrl.clear();
  baobeiStru quotedFailing = quoted;
  quotedFailing.errorMsg = G("相册不存在");

  const Case cases[] = {
      {"three moved, two failed",
       Item("0", "0", {Pic("a", 1), Pic("b", 2, "e1"), Pic("c", 1), Pic("d", 2, "e2"), Pic("e", 1)}),
       {"black: 宝贝(t0)，商品图片共5张 完成:3 出错:2\r\n",
        "red: 图片(b)出现错误,错误为:e1\r\n图片(d)出现错误,错误为:e2\r\n"},
       "cell 1 出错 red",
       "2"},
      {"after a repair, one still failing",
       repaired,
       {"black: 宝贝(t0)，商品图片共2张 完成:1 出错:1\r\n", "red: 图片(b)出现错误,错误为:gone\r\n",
        "black: 多次修复后如果仍有错误，表示原图异常，无法处理。",
        "black: 建议选择修复中的删除选项，删除掉出错的图片，或者继续下一步，维持出错的图片不做变化。"},
       "cell 1 出错 red",
       "2"},
      {"network failure shows the error and settles nothing",
       analysisFailed,
       {"black: 宝贝(t0) 分析图片地址失败", "black: 网络出现错误，请稍后再试。"},
       "",
       "0"},
      {"no pictures", Item("0", "0"), {"black: 宝贝(t0)，商品图片共0张 完成:0 出错:0\r\n"}, "cell 1 完成 blue", "1"},
      {"pictures still pending",
       Item("4", "0", {Pic("a", 1), Pic("b", 0), Pic("c", 2, "x")}),
       {"black: 宝贝(t4)，商品图片共3张 完成:1 出错:1\r\n", "red: 图片(c)出现错误,错误为:x\r\n"},
       "cell 5 处理中 black",
       "0"},
      {"all moved",
       Item("0", "0", {Pic("a", 1), Pic("b", 1)}),
       {"black: 宝贝(t0)，商品图片共2张 完成:2 出错:0\r\n"},
       "cell 1 完成 blue",
       "1"},
      {"title as the seller wrote it",
       quoted,
       {"black: 宝贝(男士\"休闲\"衬衫)，商品图片共1张 完成:1 出错:0\r\n"},
       "cell 1 完成 blue",
       "1"},
      {"title as the seller wrote it, with an error",
       quotedFailing,
       {"black: 宝贝(男士\"休闲\"衬衫) 分析图片地址失败", "black: 相册不存在"},
       "",
       "0"},
      {"failed item shown again",
       failedNoRepairYet,
       {"black: 宝贝(t0)，商品图片共1张 完成:0 出错:1\r\n", "red: 图片(a)出现错误,错误为:x\r\n"},
       "cell 1 出错 red",
       "2"},
      // Counted as moved, but never called so where the seller reads it.
      {"the service returned no new address",
       Item("0", "0", {keptOld, Pic("b", 2, "x")}),
       {"black: 宝贝(t0)，商品图片共2张 完成:1 出错:1\r\n", "black: 图片(a)服务没有返回新地址，保留原地址\r\n",
        "red: 图片(b)出现错误,错误为:x\r\n"},
       "cell 1 出错 red",
       "2"},
      {"taken over from another item's transfer",
       Item("2", "0", {Pic("a", 1), Pic("b", 1)}),
       {"black: 宝贝(t2)，商品图片共2张 完成:2 出错:0\r\n", "black: 图片(b)沿用已搬家的图片：n/b\r\n"},
       "cell 3 完成 blue",
       "1"},
  };
  // The ledger is keyed by grid row. The item with rowNo "2" sits on grid row 3, so only that item
  // reports its second picture, b, as taken over, naming n/b.
  PictureLedger ledger;
  ledger.Mark(3, 1, {1, false});  // row 3's second picture moved with row 1
  for (const auto& c : cases) {
    RunTables tables;
    tables.baobeiList = {c.item};
    // Notification is on and no tally is passed, so the totals come from counting the list itself.
    const DisplayStep step = ShowBaobeiState(tables, tables.baobeiList[0], true, nullptr, &ledger);
    EXPECT_EQ(RecordingView::LogOf(step), c.log) << c.name;
    // A step without a cell leaves the grid untouched. The two analysis-failure cases expect no
    // cell, and their status stays "0".
    EXPECT_EQ(step.cell ? test::CellEvent(*step.cell) : "", c.cell) << c.name;
    EXPECT_EQ(tables.baobeiList[0].status, c.status) << c.name;
    // Every case yields totals, including those that settle nothing.
    EXPECT_TRUE(step.totals) << c.name;
    EXPECT_EQ(tables.baobeiList[0].title, c.item.title) << "the table keeps the raw field";
  }
}

TEST(ShowBaobeiState, TotalsAndTheCompletionNotice) {
  struct Case {
    const char* name;
    std::vector<std::string> others;  // statuses of the other items
    bool notify;
    std::vector<imageStru> pictures;  // of the item shown
    std::string totals;
    bool notice;
    std::string errorMsg = {};  // of the item shown
  };
  const Case cases[] = {
      {"last item done, none failed", {"1", "1"}, true, {Pic("a", 1)}, "共3个宝贝 完成:3 出错:0", true},
      {"notify off", {"1", "1"}, false, {Pic("a", 1)}, "共3个宝贝 完成:3 出错:0", false},
      {"another item failed", {"1", "2"}, true, {Pic("a", 1)}, "共3个宝贝 完成:2 出错:1", false},
      {"another item pending", {"1", "0"}, true, {Pic("a", 1)}, "共3个宝贝 完成:2 出错:0", false},
      {"this item failed", {"1"}, true, {Pic("a", 2)}, "共2个宝贝 完成:1 出错:1", false},
      {"this item still pending", {"1"}, true, {Pic("a", 0)}, "共2个宝贝 完成:1 出错:0", false},
      // A repair reset the failed items to "0" and the run stopped on its
      // first item: the totals no longer count them.
      {"stop code after a repair", {"1", "0"}, true, {Pic("a", 0)}, "共3个宝贝 完成:1 出错:0", false, "stop"},
  };
  for (const auto& c : cases) {
    RunTables tables;
    // The other items get rowNos 0 to n-1 and the shown item comes last with rowNo n. For example,
    // others {"1", "1"} plus the shown item are counted as 共3个宝贝.
    for (size_t i = 0; i < c.others.size(); ++i) tables.baobeiList.push_back(Item(std::to_string(i), c.others[i]));
    tables.baobeiList.push_back(Item(std::to_string(c.others.size()), "0", c.pictures));
    tables.baobeiList.back().errorMsg = c.errorMsg;
    // The same with a tally kept by the caller and with a fresh count.
    for (bool withTally : {false, true}) {
      // Each pass works on its own copy, so the first pass's settling cannot leak into the second.
      RunTables t = tables;
      StatusTally tally = StatusTally::Count(t.baobeiList);
      const DisplayStep step = ShowBaobeiState(t, t.baobeiList.back(), c.notify, withTally ? &tally : nullptr);
      ASSERT_TRUE(step.totals) << c.name;
      EXPECT_EQ(U(*step.totals), c.totals) << c.name;
      // The notice appears only when notify is on and every item is done with none failed, which
      // holds only in the first case.
      EXPECT_EQ(step.completionNotice, c.notice) << c.name;
      if (withTally) {
        const StatusTally fresh = StatusTally::Count(t.baobeiList);
        EXPECT_EQ(std::tie(tally.done, tally.failed, tally.other), std::tie(fresh.done, fresh.failed, fresh.other))
            << c.name;
      }
    }
  }
}

TEST(ShowBaobeiState, PresentingShowsTheNoticeAfterTheStep) {
  RunTables tables;
  tables.baobeiList = {Item("0", "0", {Pic("a", 1)})};
  RecordingView view;
  // The events show the order: the step is presented first, then the notice's message box.
  PresentDisplayStep(view, ShowBaobeiState(tables, tables.baobeiList[0], true));
  EXPECT_EQ(view.events, (std::vector<std::string>{"step", "message 提示 none: 数据包处理完成，请继续下一步"}));
}

TEST(SettleAsFailed, FailedWithTheNetworkMessage) {
  RunTables tables;
  tables.baobeiList = {Item("0", "1"), Item("1", "0", {Pic("a", 2)})};
  tables.baobeiList[1].errorMsg = G("网络出现错误，请稍后再试。");
  // The item is marked "2" whatever its pictures say. Its cell is grid row 2, since rowNo "1" plus
  // one, and the totals become one done and one failed, with no notice.
  const DisplayStep step = SettleAsFailed(tables, tables.baobeiList[1]);
  EXPECT_EQ(tables.baobeiList[1].status, "2");
  EXPECT_EQ(RecordingView::LogOf(step),
            (std::vector<std::string>{"black: 宝贝(t1) 分析图片地址失败", "black: 网络出现错误，请稍后再试。"}));
  EXPECT_EQ(test::CellEvent(*step.cell), "cell 2 出错 red");
  EXPECT_EQ(U(*step.totals), "共2个宝贝 完成:1 出错:1");
  EXPECT_FALSE(step.completionNotice);
}

TEST(BaobeiGridSelectCell, ShowsOnlySettledItems) {
  RunTables tables;
  tables.baobeiList = {Item("0", "0", {Pic("a", 1)}), Item("1", "2", {Pic("b", 2, "x")})};
  // Grid row r selects item r - 1. Row 0 is the header and row 3 lies past the two items, so
  // neither yields a step.
  EXPECT_FALSE(BaobeiGridSelectCell(tables, 0));  // header
  EXPECT_FALSE(BaobeiGridSelectCell(tables, 1));  // still at "0"
  EXPECT_FALSE(BaobeiGridSelectCell(tables, 3));  // no such item
  // Row 2 shows the failed item: its picture-count line plus one red error line make two log
  // lines. Picking a row settles nothing, so item 0 stays at "0".
  const auto step = BaobeiGridSelectCell(tables, 2);
  ASSERT_TRUE(step);
  EXPECT_EQ(step->log.size(), 2u);
  EXPECT_FALSE(step->completionNotice);
  EXPECT_EQ(tables.baobeiList[0].status, "0");
}

// The colour follows the cell's text: 完成 is blue, 出错 is red, and anything else, empty text
// included, is black.
TEST(StatusCellColour, ByText) {
  EXPECT_EQ(StatusCellColour(G("完成")), TextColour::Blue);
  EXPECT_EQ(StatusCellColour(G("出错")), TextColour::Red);
  EXPECT_EQ(StatusCellColour(G("处理中")), TextColour::Black);
  EXPECT_EQ(StatusCellColour(""), TextColour::Black);
}

TEST(GridRowOf, NumbersOnly) {
  struct Case {
    std::string rowNo;
    std::optional<int> row;
  };
  // Only plain non-negative decimal digits are accepted, and one is added to them ("41" becomes
  // 42). "2147483647" is rejected because one more would not fit in an int.
  const Case cases[] = {{"0", 1},
                        {"41", 42},
                        {"", std::nullopt},
                        {"x", std::nullopt},
                        {"3a", std::nullopt},
                        {"-1", std::nullopt},
                        {"2147483647", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(GridRowOf(Item(c.rowNo, "0")), c.row) << c.rowNo;
}

TEST(RefreshPercentAndCounters, FromTheStatuses) {
  struct Case {
    int32_t count;
    std::vector<std::string> statuses;
    std::string line;
    int32_t position, success, failed, notDealt;
  };
  // The position is done plus failed, and the percent is that over baobeiCount, truncated: 2 of 3
  // gives 66%, 1 of 7 gives 14%. A count of 0 shows 0% with maximum 0. notDealt counts the "0"
  // statuses.
  const Case cases[] = {
      {0, {}, "(处理百分比:0%)", 0, 0, 0, 0},
      {3, {"1", "2", "0"}, "(处理百分比:66%)", 2, 1, 1, 1},
      {4, {"1", "1", "1", "1"}, "(处理百分比:100%)", 4, 4, 0, 0},
      {7, {"2", "0", "0", "0", "0", "0", "0"}, "(处理百分比:14%)", 1, 0, 1, 6},
  };
  for (const auto& c : cases) {
    RunTables tables;
    tables.baobeiCount = c.count;
    for (size_t i = 0; i < c.statuses.size(); ++i) tables.baobeiList.push_back(Item(std::to_string(i), c.statuses[i]));
    const auto percent = RefreshPercent(tables);
    ASSERT_TRUE(percent);
    EXPECT_EQ(U(percent->text), c.line);
    EXPECT_EQ(percent->maximum, c.count);
    EXPECT_EQ(percent->position, c.position);
    const auto counters = RefreshCounters(tables);
    ASSERT_TRUE(counters);
    EXPECT_EQ(std::tie(counters->total, counters->success, counters->failed, counters->notDealt),
              std::tie(c.count, c.success, c.failed, c.notDealt));
  }
  // A negative item count yields neither a percent line nor counters.
  RunTables negative;
  negative.baobeiCount = -1;
  EXPECT_FALSE(RefreshPercent(negative));
  EXPECT_FALSE(RefreshCounters(negative));
}

}  // namespace
}  // namespace kestrum
