// Several items in flight: the same ends as one at a time, whatever order the
// service answers in, and the stops keep what the passes in flight did.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "FakePhotoService.h"
#include "MovingPackage.h"
#include "RecordingView.h"
#include "moving/MoveWorker.h"

namespace kestrum {
namespace {

using namespace std::chrono_literals;
using test::FakePhotoService;
using test::G;
using test::Img;
using test::NewAddress;
using test::RecordingView;

// Opens once; waiting is bounded so a fault shows as a failed expectation, not a hang.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  bool Wait() {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, 20s, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Opens a gate when a row is selected, that is when the run's thread shows the item.
class GatedView : public RecordingView {
 public:
  std::map<int, Gate*> gates;
  void SelectRow(int row) override {
    RecordingView::SelectRow(row);
    if (auto it = gates.find(row); it != gates.end()) it->second->Open();
  }
};

size_t IndexOf(const std::vector<std::string>& events, const std::string& event, bool last = false) {
  size_t found = events.size();
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i] == event) {
      found = i;
      if (!last) break;
    }
  return found;
}

// What each grid row showed, step by step: log lines and cell, totals left
// out (they follow the order items settle in).
std::map<std::string, std::vector<std::string>> StepsPerRow(const RecordingView& view) {
  std::map<std::string, std::vector<std::string>> rows;
  std::string row;
  size_t step = 0;
  for (const auto& e : view.events) {
    if (e.starts_with("select ")) row = e.substr(7);
    if (e != "step") continue;
    const DisplayStep& s = view.steps.at(step++);
    auto& lines = rows[row];
    for (auto& line : RecordingView::LogOf(s)) lines.push_back(line);
    lines.push_back(s.cell ? test::CellEvent(*s.cell) : "no cell");
  }
  return rows;
}

struct Ended {
  std::string file;
  std::vector<std::string> statuses;
  std::vector<std::vector<int32_t>> pictures;
  std::map<std::string, std::vector<std::string>> steps;
  std::vector<std::string> lastEvents;
  int passes = 0;
  RecordingView view;
};

TEST(MoveJobs, SameEndsAsOneAtATimeWhateverTheOrderOfAnswers) {
  const std::string local = "file:///no/such/folder/x.jpg";
  std::vector<std::string> descriptions = {
      Img("http://p/1a") + Img("http://p/1b") + Img("http://p/1c"),
      Img("http://p/2a") + Img("http://p/2b"),
      Img("http://p/3a"),
      "<p>no pictures</p>",
      Img("http://p/5a"),
      Img("http://p/6a") + Img("http://p/6b"),
      Img(local),
      Img("http://p/8a"),
  };
  for (int i = 9; i <= 12; ++i) descriptions.push_back(Img("http://p/" + std::to_string(i)));
  auto script = [&](FakePhotoService& service) {
    service.ScriptAnalysis(descriptions[0], {std::vector<std::string>{"http://p/1a", "http://p/1b", "http://p/1c"}});
    service.ScriptAnalysis(descriptions[1], {std::vector<std::string>{"http://p/2a", "http://p/2b"}});
    service.ScriptAnalysis(descriptions[2], {AnalysisOutcome::Error("10005", G("相册不存在"))});
    service.ScriptAnalysis(descriptions[4], {std::vector<std::string>{"http://p/5a"}});
    service.ScriptAnalysis(descriptions[5], {std::nullopt, std::vector<std::string>{"http://p/6a", "http://p/6b"}});
    service.ScriptAnalysis(descriptions[6], {std::vector<std::string>{local}});
    service.ScriptAnalysis(descriptions[7], {std::vector<std::string>{"http://p/8a"}});
    for (int i = 9; i <= 12; ++i)
      service.ScriptAnalysis(descriptions[i - 1], {std::vector<std::string>{"http://p/" + std::to_string(i)}});
    service.ScriptTransfer("http://p/2a", {test::ServiceError("20001", G("抓取失败"))});
    service.ScriptTransfer("http://p/5a", {test::NetworkDown(), test::NetworkDown(), test::MovedTo("http://n/5a")});
    service.ScriptTransfer("http://p/6b", {test::MovedWithoutAddress()});
    service.ScriptTransfer("http://p/8a", {test::NetworkDown()});
  };

  auto run = [&](int jobs, Ended& out) {
    test::TempDir dir;
    RunTables tables = test::LoadMovingPackage(dir, descriptions);
    FakePhotoService service;
    script(service);
    GatedView view;
    // With four in flight the service answers out of order: the first item
    // waits until the fourth is shown, and the fifth item's retry until the
    // last one is, so the others move while it keeps failing.
    Gate fourthShown, lastShown;
    std::atomic<int> fifthCalls = 0;
    if (jobs > 1) {
      view.gates = {{4, &fourthShown}, {12, &lastShown}};
      service.onTransfer = [&](const std::string& key) {
        if (key == "http://p/1a") {
          EXPECT_TRUE(fourthShown.Wait());
        }
        if (key == "http://p/5a" && ++fifthCalls == 2) {
          EXPECT_TRUE(lastShown.Wait());
        }
      };
    }
    MoveOptions options{3, 0ms, false};
    options.jobs = jobs;
    MoveWorker worker(tables, service, view, options);
    const RunResult result = worker.Run();
    EXPECT_EQ(result.end, RunEnd::Finished);
    out.passes = result.passes;
    out.file = test::ReadFile(tables.csvFileName);
    for (const auto& item : tables.baobeiList) {
      out.statuses.push_back(item.status);
      out.pictures.emplace_back();
      for (const auto& image : item.images) out.pictures.back().push_back(image.status);
    }
    out.steps = StepsPerRow(view);
    out.lastEvents.assign(view.events.end() - 5, view.events.end());
    out.view = view;
  };

  Ended one, four;
  run(1, one);
  run(4, four);
  EXPECT_EQ(one.statuses, (std::vector<std::string>{"1", "2", "2", "1", "1", "1", "2", "2", "1", "1", "1", "1"}));
  EXPECT_EQ(one.passes, 12 + 2 + 1 + 2);  // item 5 and 8 twice more, item 6's analysis once more
  EXPECT_EQ(four.file, one.file);
  EXPECT_EQ(four.statuses, one.statuses);
  EXPECT_EQ(four.pictures, one.pictures);
  EXPECT_EQ(four.steps, one.steps);
  EXPECT_EQ(four.passes, one.passes);
  EXPECT_EQ(four.lastEvents, one.lastEvents);
  // The answers did come out of order, and the view saw each item whole.
  const auto& events = four.view.events;
  EXPECT_LT(IndexOf(events, "select 4"), IndexOf(events, "select 1"));
  EXPECT_LT(IndexOf(events, "select 12"), IndexOf(events, "select 5", true));
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].starts_with("select ")) {
      ASSERT_GE(i, 1u);
      EXPECT_EQ(events[i - 1], "clear log");
    }
}

class MoveJobsStopTest : public ::testing::Test {
 protected:
  // Six items of two pictures each: "http://p/<item>a" and "http://p/<item>b".
  void SetUp() override {
    for (int i = 1; i <= 6; ++i) {
      const std::string n = std::to_string(i);
      descriptions.push_back(Img("http://p/" + n + "a") + Img("http://p/" + n + "b"));
      service.ScriptAnalysis(descriptions.back(), {std::vector<std::string>{"http://p/" + n + "a", "http://p/" + n + "b"}});
    }
    tables = test::LoadMovingPackage(dir, descriptions);
  }
  MoveOptions Jobs(int jobs) {
    MoveOptions options{5, 0ms, false};
    options.jobs = jobs;
    return options;
  }
  std::vector<std::string> Statuses() const {
    std::vector<std::string> s;
    for (const auto& b : tables.baobeiList) s.push_back(b.status);
    return s;
  }
  size_t Calls(const std::string& call) const { return std::count(service.calls.begin(), service.calls.end(), call); }
  // Item n (from 1) with its first picture moved and its second not.
  std::string HalfMoved(int n) const {
    const std::string p = "http://p/" + std::to_string(n);
    return Img(NewAddress(p + "a")) + Img(p + "b");
  }

  std::vector<std::string> descriptions;
  test::TempDir dir;
  RunTables tables;
  FakePhotoService service;
  GatedView view;
};

TEST_F(MoveJobsStopTest, AStopCodeLetsThePassesInFlightEndWithoutStartingMore) {
  // Item 1 ends before item 2 meets the stop code; items 3 and 4 have their
  // first picture answered only once the box is up, and must not ask for
  // the second.
  Gate firstShown, bothAsked, fifthAnalysed, boxShown;
  std::atomic<int> asked = 0;
  view.gates = {{1, &firstShown}};
  view.onMessage = [&](const MessageBoxRequest&) { boxShown.Open(); };
  service.ScriptTransfer("http://p/2a", {test::ServiceError("30010", G("登录已过期"))});
  service.onTransfer = [&](const std::string& key) {
    if (key == "http://p/2a") {
      EXPECT_TRUE(firstShown.Wait() && bothAsked.Wait() && fifthAnalysed.Wait());
    }
    if (key == "http://p/3a" || key == "http://p/4a") {
      if (++asked == 2) bothAsked.Open();
      EXPECT_TRUE(boxShown.Wait());
    }
    if (key == "http://p/3b" || key == "http://p/4b") ADD_FAILURE() << "started after the stop code: " << key;
  };
  // Item 5 takes item 1's place and is still being analysed when the box is up.
  service.onAnalysis = [&](const std::string& description) {
    if (description == descriptions[4]) {
      fifthAnalysed.Open();
      EXPECT_TRUE(boxShown.Wait());
    }
  };
  MoveWorker worker(tables, service, view, Jobs(4));
  const RunResult result = worker.Run();

  EXPECT_EQ(result.end, RunEnd::StopCode);
  EXPECT_EQ(result.stopCode, "30010");
  EXPECT_EQ(result.saves, 1);  // once, at the end
  EXPECT_EQ(view.Count("message 错误 error: 登录已过期"), 1u);
  // The item the stop code met and those it cut short are settled as failed,
  // each picture not sent with the stop's reason; the item never taken up stays pending.
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"1", "2", "2", "2", "2", "0"}));
  for (size_t i : {1, 2, 3, 4}) {
    const auto& images = tables.baobeiList[i].images;
    ASSERT_FALSE(images.empty()) << i;
    EXPECT_EQ(images.back().status, 2) << i;
    EXPECT_EQ(images.back().code, "30010") << i;
    EXPECT_EQ(test::U(images.back().errorMsg), "登录已过期") << i;
  }
  EXPECT_EQ(tables.baobeiList[2].images[0].status, 1);  // what moved stays moved
  EXPECT_EQ(Calls("analyse " + descriptions[5]) + Calls("download http://p/5a"), 0u);
  EXPECT_EQ(test::SavedDescriptions(tables.csvFileName),
            (std::vector<std::string>{Img(NewAddress("http://p/1a")) + Img(NewAddress("http://p/1b")), descriptions[1],
                                      HalfMoved(3), HalfMoved(4), descriptions[4], descriptions[5]}));
  EXPECT_EQ(view.events.back(), "enable Next");
}

TEST_F(MoveJobsStopTest, AStopRequestEndsEveryPassInFlightAtOnce) {
  for (int i = 1; i <= 4; ++i) service.ScriptTransfer("http://p/" + std::to_string(i) + "b", {test::Hang()});
  MoveWorker worker(tables, service, view, Jobs(4));
  RunResult result;
  std::thread thread([&] { result = worker.Run(); });
  service.WaitUntilHanging(4);
  const size_t eventsBefore = view.events.size();
  const auto start = std::chrono::steady_clock::now();
  worker.Stop();
  thread.join();

  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(result.end, RunEnd::Stopped);
  EXPECT_EQ(result.saves, 1);
  EXPECT_EQ(view.events.size(), eventsBefore);  // nothing more reaches the screen
  EXPECT_EQ(Statuses(), (std::vector<std::string>(6, "0")));
  // What the passes did before the stop is kept; the cut pictures stay as they were.
  EXPECT_EQ(test::SavedDescriptions(tables.csvFileName),
            (std::vector<std::string>{HalfMoved(1), HalfMoved(2), HalfMoved(3), HalfMoved(4), descriptions[4],
                                      descriptions[5]}));
  EXPECT_EQ(tables.baobeiList[0].images.at(1).status, 0);
}

}  // namespace
}  // namespace kestrum
