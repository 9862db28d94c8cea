// A picture several places name is sent once per run: the shop's shared
// pictures, a picture listed twice, a local file; refusals are taken over,
// network failures are not; two items in flight wait for one transfer, and
// neither hangs nor stays "处理中" when it fails or the run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "FakePhotoService.h"
#include "MovingPackage.h"
#include "RecordingView.h"
#include "moving/MoveWorker.h"
#include "moving/Repair.h"

namespace kestrum {
namespace {

using namespace std::chrono_literals;
using test::FakePhotoService;
using test::FakeReply;
using test::G;
using test::Img;
using test::NewAddress;
using test::RecordingView;
using test::U;

// Item i's description: its pictures and its own line, so that no two are alike.
std::string Description(const std::vector<std::string>& pictures, size_t i) {
  std::string d;
  for (const auto& p : pictures) d += Img(p);
  return d + "<p>" + std::to_string(i) + "</p>";
}

// Waits (bounded) until a job waits for the picture in flight.
void AwaitWaiter(const PictureLedger& ledger) {
  // Polls every 5 ms, at most 2000 times (about ten seconds), and stops as soon as a job is
  // waiting. If none ever waits, the EXPECT fails the case instead of hanging the test. This runs
  // inside onTransfer, so the banner's first transfer is held open for as long as the loop runs.
  for (int k = 0; k < 2000 && ledger.Waiting() == 0; ++k) std::this_thread::sleep_for(5ms);
  EXPECT_GT(ledger.Waiting(), 0u) << "no job waited for the picture in flight";
}

TEST(PictureReuse, EachPictureIsSentOncePerRun) {
  test::TempDir dir;
  const std::string banner = "http://p/banner.jpg", own1 = "http://p/1.jpg", own2 = "http://p/2.jpg";
  // The chart file is listed by items through its file address `local`. Uploads are recorded under
  // `wire`, the address path, so "a shared local file" expects {wire, 1}.
  const std::string chart = (dir / "chart.jpg").string();
  test::WriteFile(chart, "\xFF\xD8\xFF size chart");
  const std::string local = test::FileUrl(chart), wire = test::AddressPathOf(chart);

  // Chooses what onTransfer does on the banner's first transfer: nothing, wait for a waiter and
  // then let the reply through, or wait and then stop the worker.
  enum class Hold { None, Answer, Stop };
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> items;  // the addresses each item lists
    std::map<std::string, std::vector<FakeReply>> replies;
    std::map<std::string, size_t> sent;  // transfers per address (upload: wire name)
    // One status per item, in package order, read after the run.
    std::vector<std::string> statuses;
    // The Hold cases use 2 jobs, so one job can find the banner already in flight for the other.
    int jobs = 1;
    bool reuse = true;
    // The first transfer of the banner waits until another job waits for
    // it, then answers (or the run is stopped).
    Hold hold = Hold::None;
    RunEnd end = RunEnd::Finished;
    size_t reusedLines = 0;  // "沿用已搬家的图片" lines among the last steps of the items
  };
  // Worked traces of these cases. In "shared across items" the banner is sent once and two items
  // take it over, giving 2 reused lines; without reuse it is sent 3 times with 0 reused lines. For
  // the 40001 refusal the banner is sent once and both items fail with "2". The "000" HTML reply
  // is not taken over: it is sent twice and ends as "2" then "1". NetworkDown is retried into
  // MovedTo, so there are 2 sends, and the second item reuses the result.
  const Case cases[] = {
      {"shared across items",
       {{banner, own1}, {banner, own2}, {banner}},
       {},
       {{banner, 1}, {own1, 1}, {own2, 1}},
       {"1", "1", "1"},
       1,
       true,
       Hold::None,
       RunEnd::Finished,
       2},
      {"without reuse every place is sent",
       {{banner, own1}, {banner, own2}, {banner}},
       {},
       {{banner, 3}, {own1, 1}, {own2, 1}},
       {"1", "1", "1"},
       1,
       false,
       Hold::None,
       RunEnd::Finished,
       0},
      {"twice in one analysis reply",
       {{banner, own1, banner}},
       {},
       {{banner, 1}, {own1, 1}},
       {"1"},
       1,
       true,
       Hold::None,
       RunEnd::Finished,
       1},
      {"a shared local file",
       {{local}, {local}},
       {},
       {{wire, 1}},
       {"1", "1"},
       1,
       true,
       Hold::None,
       RunEnd::Finished,
       1},
      {"the service's refusal holds for the run",
       {{banner, own1}, {banner}},
       {{banner, {test::ServiceError("40001", G("图片太大"))}}},
       {{banner, 1}, {own1, 1}},
       {"2", "2"},
       1,
       true,
       Hold::None,
       RunEnd::Finished,
       0},
      {"an unreadable reply is asked again",
       {{banner}, {banner}},
       {{banner, {test::ServiceError("000", "<html>busy"), test::MovedTo("http://n/b")}}},
       {{banner, 2}},
       {"2", "1"},
       1,
       true,
       Hold::None,
       RunEnd::Finished,
       0},
      {"a network failure is tried again, then taken over",
       {{banner}, {banner}},
       {{banner, {test::NetworkDown(), test::MovedTo("http://n/b")}}},
       {{banner, 2}},
       {"1", "1"},
       1,
       true,
       Hold::None,
       RunEnd::Finished,
       1},
      {"two in flight wait for one transfer",
       {{banner, own1}, {banner, own2}},
       {},
       {{banner, 1}, {own1, 1}, {own2, 1}},
       {"1", "1"},
       2,
       true,
       Hold::Answer,
       RunEnd::Finished,
       1},
      {"the waiting one sends itself when the first fails on the network",
       {{banner}, {banner}},
       {{banner, {test::NetworkDown(), test::MovedTo("http://n/b")}}},
       {{banner, 2}},
       {"1", "1"},
       2,
       true,
       Hold::Answer,
       RunEnd::Finished,
       1},
      {"a stop code in flight settles the waiting one too",
       {{banner, own1}, {banner, own2}},
       {{banner, {test::ServiceError("30019", G("空间已满"))}}},
       {{banner, 1}},
       {"2", "2"},
       2,
       true,
       Hold::Answer,
       RunEnd::StopCode,
       0},
      {"a stop while the shared transfer is in flight",
       {{banner, own1}, {banner, own2}},
       {{banner, {test::Hang()}}},
       {{banner, 1}},
       {"0", "0"},
       2,
       true,
       Hold::Stop,
       RunEnd::Stopped,
       0},
  };
  // Every case gets a fresh package, service, view and worker. The TempDir is shared, so
  // LoadMovingPackage writes over the previous case's shop.csv.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> descriptions;
    for (size_t i = 0; i < c.items.size(); ++i) descriptions.push_back(Description(c.items[i], i));
    RunTables tables = test::LoadMovingPackage(dir, descriptions);
    FakePhotoService service;
    for (size_t i = 0; i < c.items.size(); ++i) service.ScriptAnalysis(descriptions[i], {c.items[i]});
    for (const auto& [key, replies] : c.replies) service.ScriptTransfer(key, replies);
    RecordingView view;
    MoveOptions options{5, 0ms};
    options.jobs = c.jobs;
    options.reuse = c.reuse;
    // Without reuse there is no ledger. onTransfer only dereferences it in the Hold cases, and all
    // of those set reuse to true.
    options.ledger = c.reuse ? std::make_shared<PictureLedger>() : nullptr;
    MoveWorker worker(tables, service, view, options);
    bool held = false;
    // The hook acts only on the first transfer of the banner. `held` keeps a retried banner
    // transfer, as in the network-failure case, from being held again. Waiting for a waiter forces
    // the second job to meet the banner while it is still in flight. Hold::Stop then calls Stop()
    // while that transfer is still open.
    service.onTransfer = [&](const std::string& key) {
      if (c.hold == Hold::None || key != banner || held) return;
      held = true;
      AwaitWaiter(*options.ledger);
      if (c.hold == Hold::Stop) worker.Stop();
    };
    const RunResult result = worker.Run();

    EXPECT_EQ(result.end, c.end);
    std::map<std::string, size_t> sent;
    for (const auto& call : service.calls) {
      if (call.starts_with("download ")) ++sent[call.substr(9)];
      if (call.starts_with("upload ")) ++sent[call.substr(7, call.find(' ', 7) - 7)];
    }
    EXPECT_EQ(sent, c.sent);
    std::vector<std::string> statuses;
    for (const auto& item : tables.baobeiList) statuses.push_back(item.status);
    EXPECT_EQ(statuses, c.statuses);
    // Every occurrence of the reuse phrase in a step's UTF-8 log lines counts. It counts only when
    // the step carries a cell whose text is no longer "处理中", so lines shown while the item is
    // still in progress are left out.
    size_t reusedLines = 0;
    for (const auto& step : view.steps)
      for (const auto& line : RecordingView::LogOf(step))
        for (size_t at = line.find("沿用已搬家的图片："); at != std::string::npos;
             at = line.find("沿用已搬家的图片：", at + 1))
          reusedLines += step.cell && U(step.cell->text) != "处理中";
    EXPECT_EQ(reusedLines, c.reusedLines);
    if (c.end == RunEnd::StopCode) {
      EXPECT_EQ(view.Count("message 错误 error: 空间已满"), 1u);
    }
    // A picture taken over writes what a transfer would have written.
    if (c.end == RunEnd::Finished && c.statuses == std::vector<std::string>(c.items.size(), "1")) {
      for (size_t i = 0; i < c.items.size(); ++i)
        for (const auto& picture : c.items[i])
          EXPECT_EQ(tables.baobeiList[i].description.find(picture), std::string::npos) << picture;
    }
  }
}

// The repair tries every failed picture again, once per distinct address, and
// the report names the item whose transfer a taken-over picture was.
TEST(PictureReuse, TheRepairSendsEachFailedPictureOnce) {
  test::TempDir dir;
  const std::string banner = "http://p/banner.jpg";
  const std::vector<std::string> descriptions = {Description({banner}, 0), Description({banner}, 1),
                                                 Description({banner}, 2)};
  RunTables tables = test::LoadMovingPackage(dir, descriptions);
  FakePhotoService service;
  for (const auto& d : descriptions) service.ScriptAnalysis(d, {std::vector<std::string>{banner}});
  service.ScriptTransfer(banner, {test::ServiceError("40001", "busy"), test::MovedTo("http://n/b")});
  RecordingView view;
  MoveOptions options{5, 0ms};
  options.ledger = std::make_shared<PictureLedger>();
  // The first run meets the scripted 40001 refusal. The banner is downloaded once, and the other
  // two items take over that outcome.
  EXPECT_EQ(MoveWorker(tables, service, view, options).Run().end, RunEnd::Finished);
  EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "download " + banner), 1);
  ASSERT_TRUE(ApplyRepairChoice(tables, view, RepairChoice::Retry));
  // The same ledger goes into the second run, yet the banner is downloaded again. The retry
  // therefore does not take over the refusal recorded earlier, and the scripted MovedTo lets all
  // three items end as "1".
  EXPECT_EQ(MoveWorker(tables, service, view, options).Run().end, RunEnd::Finished);
  EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "download " + banner), 2);
  for (const auto& item : tables.baobeiList) EXPECT_EQ(item.status, "1");
  EXPECT_EQ(options.ledger->MarkOf(3, 0), (ReuseMark{1, false}));
}

}  // namespace
}  // namespace kestrum
