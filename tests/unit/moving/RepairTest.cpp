#include <gtest/gtest.h>

#include "FakePhotoService.h"
#include "MovingPackage.h"
#include "RecordingView.h"
#include "moving/MoveWorker.h"
#include "moving/Repair.h"

namespace kestrum {
namespace {

using namespace std::chrono_literals;
using test::G;
using test::Img;
using test::RecordingView;
using test::U;

class RepairTest : public ::testing::Test {
 protected:
  // Item 1 failed on one picture whose address is written twice; item 2 was
  // stopped by a stop code after its first picture; item 3 was never reached;
  // item 4 is done.
  void LoadAfterAStoppedRun() {
    tables = test::LoadMovingPackage(
        dir, {Img("http://p/ok") + Img("http://p/bad") + Img("http://p/bad"), Img("http://p/s1") + Img("http://p/s2"),
              Img("http://p/later"), Img("http://p/done")});
    auto& items = tables.baobeiList;
    items[0].status = "2";
    items[0].images = {{"http://p/ok", 0, 1, ""}, {"http://p/bad", 0, 2, "gone"}};
    items[1].status = "0";
    items[1].errorCode = "30010";
    items[1].errorMsg = G("会话过期");
    items[1].images = {{"http://p/s1", 0, 1, ""}, {"http://p/s2", 0, 0, ""}};
    items[3].status = "1";
  }
  std::vector<std::string> Statuses() const {
    std::vector<std::string> s;
    for (const auto& b : tables.baobeiList) s.push_back(b.status);
    return s;
  }

  test::TempDir dir;
  RunTables tables;
  RecordingView view;
};

TEST_F(RepairTest, DeleteReplacesFailedPicturesAndKeepsPendingItems) {
  for (const std::string replacement : {"http://img.example/removed.jpg", ""}) {
    SCOPED_TRACE(replacement);
    view = RecordingView();
    LoadAfterAStoppedRun();
    tables.replaceImageUrl = replacement;
    EXPECT_FALSE(ApplyRepairChoice(tables, view, RepairChoice::Delete));

    const std::vector<std::string> descriptions = {Img("http://p/ok") + Img(replacement) + Img(replacement),
                                                   Img("http://p/s1") + Img("http://p/s2"), Img("http://p/later"),
                                                   Img("http://p/done")};
    // The stopped item and the one never reached stay pending for the next run.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"1", "0", "0", "1"}));
    EXPECT_EQ(tables.baobeiList[0].images[1].status, 1);
    EXPECT_EQ(tables.baobeiList[0].images[1].errorMsg, "gone");
    EXPECT_EQ(tables.baobeiList[1].images[1].status, 0);
    for (size_t i = 0; i < descriptions.size(); ++i) EXPECT_EQ(tables.baobeiList[i].description, descriptions[i]);
    EXPECT_EQ(test::SavedDescriptions(tables.csvFileName), descriptions);

    ASSERT_EQ(view.steps.size(), 2u);
    EXPECT_EQ(test::CellEvent(*view.steps[0].cell), "cell 1 完成 blue");
    for (const auto& step : view.steps) EXPECT_FALSE(step.completionNotice);
    EXPECT_EQ(view.Count("hide Repair"), 0u);
    EXPECT_TRUE(view.messages.empty());

    // Once the pending items are done too, the next delete finishes the package.
    tables.baobeiList[1].status = "2";
    tables.baobeiList[1].errorMsg.clear();
    tables.baobeiList[1].images[1].status = 2;
    tables.baobeiList[2].status = "1";
    view = RecordingView();
    ApplyRepairChoice(tables, view, RepairChoice::Delete);
    EXPECT_EQ(Statuses(), std::vector<std::string>(4, "1"));
    EXPECT_EQ(tables.baobeiList[1].description, Img("http://p/s1") + Img(replacement));
    EXPECT_EQ(std::vector<std::string>(view.events.end() - 2, view.events.end()),
              (std::vector<std::string>{"hide Repair", "message 提示 none: 数据包处理完成，请继续下一步"}));
  }
}

// An item the network rule gave up on carries the network message; the delete
// must settle it all the same: cell, totals and log.
TEST_F(RepairTest, DeleteSettlesAnItemTheNetworkGaveUpOn) {
  tables = test::LoadMovingPackage(dir, {Img("http://p/a"), Img("http://p/b")});
  test::FakePhotoService service;
  service.ScriptAnalysis(Img("http://p/a"), {{{"http://p/a"}}});
  service.ScriptAnalysis(Img("http://p/b"), {{{"http://p/b"}}});
  service.ScriptTransfer("http://p/a", {test::NetworkDown()});
  MoveWorker(tables, service, view, {1, 0ms}).Run();
  ASSERT_EQ(Statuses(), (std::vector<std::string>{"2", "1"}));
  ASSERT_EQ(U(tables.baobeiList[0].errorMsg), "网络出现错误，请稍后再试。");

  view = RecordingView();
  ApplyRepairChoice(tables, view, RepairChoice::Delete);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"1", "1"}));
  EXPECT_TRUE(tables.baobeiList[0].errorMsg.empty());
  ASSERT_EQ(view.steps.size(), 2u);
  const DisplayStep& settled = view.steps[0];
  EXPECT_EQ(RecordingView::LogOf(settled),
            (std::vector<std::string>{"black: 宝贝(t1)，商品图片共1张 完成:1 出错:0\r\n",
                                      "black: 图片(http://p/a)已删除，已换成占位图片\r\n"}));
  ASSERT_TRUE(settled.cell);
  EXPECT_EQ(test::CellEvent(*settled.cell), "cell 1 完成 blue");
  EXPECT_EQ(U(settled.totals.value_or(text::GbkText())), "共2个宝贝 完成:2 出错:0");
  EXPECT_EQ(test::SavedDescriptions(tables.csvFileName)[0], Img(tables.replaceImageUrl));
}

TEST_F(RepairTest, DeleteWhoseSaveFailsKeepsTheRepairButton) {
  LoadAfterAStoppedRun();
  const std::string before = test::ReadFile(tables.csvFileName);
  const auto original = tables.csvFileName;
  tables.csvFileName = (dir / "a-folder").string();
  std::filesystem::create_directory(tables.csvFileName);
  ApplyRepairChoice(tables, view, RepairChoice::Delete);
  EXPECT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(U(view.messages[0].text).rfind("保存数据包失败：无法创建文件，", 0), 0u) << U(view.messages[0].text);
  EXPECT_EQ(view.Count("hide Repair"), 0u);
  EXPECT_EQ(test::ReadFile(original), before);
}

// "修复错误图片" on a package that cannot be written (a folder turned
// read-only, a full disk) says why as a move's start does, and changes
// nothing: the items keep their states and the button stays for a retry.
TEST_F(RepairTest, RetryThatCannotWriteThePackageChangesNothing) {
  LoadAfterAStoppedRun();
  const auto original = tables.csvFileName;
  test::WriteFile(dir / "a-file", "x");
  tables.csvFileName = (dir / "a-file" / "shop.csv").string();  // its folder is a file: nothing can be created there
  EXPECT_FALSE(ApplyRepairChoice(tables, view, RepairChoice::Retry));
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(U(view.messages[0].text).rfind("数据包无法写入，搬家没有开始：", 0), 0u) << U(view.messages[0].text);
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"2", "0", "0", "1"}));
  for (const auto& item : tables.baobeiList) EXPECT_EQ(item.repairCount, 0);
  EXPECT_EQ(view.Count("disable Repair") + view.Count("hide Repair"), 0u);

  tables.csvFileName = original;  // writable again: the retry goes ahead
  EXPECT_TRUE(ApplyRepairChoice(tables, view, RepairChoice::Retry));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"0", "0", "0", "1"}));
}

TEST_F(RepairTest, CancelChangesNothing) {
  LoadAfterAStoppedRun();
  const std::string before = test::ReadFile(tables.csvFileName);
  const RunTables copy = tables;
  EXPECT_FALSE(ApplyRepairChoice(tables, view, RepairChoice::Cancel));
  EXPECT_TRUE(view.events.empty());
  EXPECT_EQ(test::ReadFile(tables.csvFileName), before);
  for (size_t i = 0; i < copy.baobeiList.size(); ++i) {
    EXPECT_EQ(tables.baobeiList[i].status, copy.baobeiList[i].status);
    EXPECT_EQ(tables.baobeiList[i].repairCount, copy.baobeiList[i].repairCount);
    EXPECT_EQ(tables.baobeiList[i].description, copy.baobeiList[i].description);
  }
}

TEST_F(RepairTest, RetryTwiceOnAPictureThatKeepsFailing) {
  const std::string d = Img("http://p/ok") + Img("http://p/bad");
  tables = test::LoadMovingPackage(dir, {d, Img("http://p/fine")});
  test::FakePhotoService service;
  service.ScriptAnalysis(d, {{{"http://p/ok", "http://p/bad"}}});
  service.ScriptTransfer("http://p/bad", {test::ServiceError("404", "missing")});
  MoveWorker(tables, service, view, {5, 0ms}).Run();
  ASSERT_EQ(Statuses(), (std::vector<std::string>{"2", "1"}));

  for (int repair = 1; repair <= 2; ++repair) {
    SCOPED_TRACE(repair);
    service.calls.clear();
    view = RecordingView();
    EXPECT_TRUE(ApplyRepairChoice(tables, view, RepairChoice::Retry));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(view.events, (std::vector<std::string>{"disable Repair", "disable Next"}));
    MoveWorker(tables, service, view, {5, 0ms}).Run();

    // Not analysed again; the moved picture is not sent again.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"open S1", "download http://p/bad", "close"}));
    EXPECT_EQ(tables.baobeiList[0].repairCount, repair);
    EXPECT_EQ(tables.baobeiList[1].repairCount, 0);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(
        RecordingView::LogOf(view.steps.back()),
        (std::vector<std::string>{
            "black: 宝贝(t1)，商品图片共2张 完成:1 出错:1\r\n", "red: 图片(http://p/bad)出现错误,错误为:missing\r\n",
            "black: 多次修复后如果仍有错误，表示原图异常，无法处理。",
            "black: 建议选择修复中的删除选项，删除掉出错的图片，或者继续下一步，维持出错的图片不做变化。"}));
    EXPECT_EQ(view.Count("show Repair"), 1u);
  }
}

// The repair reset the failed item to "0"; the run it starts ends on a stop
// code at that very item, which is settled as failed again: the totals line
// counts it so.
TEST_F(RepairTest, RetryEndingOnAStopCodeKeepsTheTotalsTrue) {
  tables = test::LoadMovingPackage(dir, {Img("http://p/bad"), Img("http://p/fine")});
  test::FakePhotoService service;
  service.ScriptAnalysis(Img("http://p/bad"), {{{"http://p/bad"}}});
  service.ScriptTransfer("http://p/bad",
                         {test::ServiceError("404", "missing"), test::ServiceError("30010", "expired")});
  MoveWorker(tables, service, view, {5, 0ms}).Run();
  ASSERT_EQ(U(view.steps.back().totals.value_or(text::GbkText())), "共2个宝贝 完成:1 出错:1");

  view = RecordingView();
  ASSERT_TRUE(ApplyRepairChoice(tables, view, RepairChoice::Retry));
  EXPECT_EQ(MoveWorker(tables, service, view, {5, 0ms}).Run().end, RunEnd::StopCode);
  ASSERT_FALSE(view.steps.empty());
  EXPECT_EQ(U(view.steps.back().totals.value_or(text::GbkText())), "共2个宝贝 完成:1 出错:1");
}

}  // namespace
}  // namespace kestrum
