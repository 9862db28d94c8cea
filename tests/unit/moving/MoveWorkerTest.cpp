#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <thread>

#include "FakePhotoService.h"
#include "LoopbackServer.h"
#include "MovingPackage.h"
#include "RecordingView.h"
#include "moving/HttpPhotoService.h"
#include "moving/MoveWorker.h"
#include "moving/PictureAddress.h"
#include "moving/Repair.h"
#include "output/MoveReport.h"

namespace kestrum {
namespace {

using namespace std::chrono_literals;
using test::FakePhotoService;
using test::G;
using test::Img;
using test::NewAddress;
using test::RecordingView;
using test::U;

MoveOptions NoPause(int maxNetworkPasses = 5) {
  return {maxNetworkPasses, 0ms};
}

// Saves exactly on the tenth passes, however long a save takes on a busy machine.
MoveOptions Unpaced() {
  return {5, 0ms, false};
}

class MoveWorkerTest : public ::testing::Test {
 protected:
  void Load(const std::vector<std::string>& descriptions) { tables = test::LoadMovingPackage(dir, descriptions); }
  // Each description lists the given addresses.
  void Analysis(const std::string& description, std::vector<std::string> urls) {
    service.ScriptAnalysis(description, {std::move(urls)});
  }
  RunResult Run(MoveOptions options = NoPause()) {
    MoveWorker worker(tables, service, view, options);
    return worker.Run();
  }
  std::vector<std::string> Statuses() const {
    std::vector<std::string> s;
    for (const auto& b : tables.baobeiList) s.push_back(b.status);
    return s;
  }
  std::vector<int32_t> PictureStatuses(size_t item) const {
    std::vector<int32_t> s;
    for (const auto& p : tables.baobeiList[item].images) s.push_back(p.status);
    return s;
  }

  test::TempDir dir;
  RunTables tables;
  FakePhotoService service;
  RecordingView view;
};

TEST_F(MoveWorkerTest, OneItemFromStartToEnd) {
  const std::string d = Img("http://p/a.jpg") + Img("http://p/b.jpg");
  Load({d});
  Analysis(d, {"http://p/a.jpg", "http://p/b.jpg"});
  const RunResult result = Run();

  EXPECT_EQ(result.end, RunEnd::Finished);
  EXPECT_EQ(result.passes, 1);
  EXPECT_EQ(service.calls, (std::vector<std::string>{"analyse " + d, "open S1", "download http://p/a.jpg",
                                                     "download http://p/b.jpg", "close"}));
  EXPECT_EQ(service.analysisRequests.at(0).sitetype, "2");
  EXPECT_EQ(service.analysisRequests.at(0).sites, "allsite");
  EXPECT_EQ(service.analysisRequests.at(0).session, "S1");
  EXPECT_EQ(view.events, (std::vector<std::string>{"disable Log", "disable Grid", "disable Repair", "hide Repair",
                                                   "disable Next", "clear log", "select 1", "cell 1 处理中 black",
                                                   "step", "step", "message 提示 none: 数据包处理完成，请继续下一步",
                                                   "enable Log", "enable Grid", "enable Repair", "enable Next"}));
  EXPECT_EQ(test::CellEvent(*view.steps[0].cell), "cell 1 处理中 black");
  EXPECT_EQ(test::CellEvent(*view.steps[1].cell), "cell 1 完成 blue");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"1"}));
  const std::string moved = Img(NewAddress("http://p/a.jpg")) + Img(NewAddress("http://p/b.jpg"));
  EXPECT_EQ(tables.baobeiList[0].description, moved);
  EXPECT_EQ(test::SavedDescriptions(tables.csvFileName), (std::vector<std::string>{moved}));
}

TEST_F(MoveWorkerTest, RepliesAndReplacements) {
  struct Case {
    const char* name;
    std::string description;
    std::vector<std::string> urls;
    std::vector<std::pair<std::string, test::FakeReply>> replies;
    std::string after;
    std::vector<int32_t> pictures;
    std::vector<std::string> errors;  // UTF-8
    std::string status;
  };
  const std::string a = "http://p/a.jpg";
  const std::string longer = "http://p/a.jpg.big.jpg";
  const Case cases[] = {
      {"same address three times, one transfer",
       Img(a) + "x" + Img(a) + Img(a),
       {a},
       {},
       Img(NewAddress(a)) + "x" + Img(NewAddress(a)) + Img(NewAddress(a)),
       {1},
       {""},
       "1"},
      {"listed twice: the second finds nothing left", Img(a), {a, a}, {}, Img(NewAddress(a)), {1, 1}, {"", ""}, "1"},
      {"an address that starts another keeps the longer one whole",
       Img(longer) + Img(a),
       {a, longer},
       {{a, test::MovedTo("http://n/1")}},
       Img(NewAddress(longer)) + Img("http://n/1"),
       {1, 1},
       {"", ""},
       "1"},
      {"replacing never rescans the new text",
       Img(a),
       {a},
       {{a, test::MovedTo(a + "?v=2")}},
       Img(a + "?v=2"),
       {1},
       {""},
       "1"},
      {"no new address: moved, description kept",
       Img(a),
       {a},
       {{a, test::MovedWithoutAddress()}},
       Img(a),
       {1},
       {""},
       "1"},
      {"empty new address: moved, description kept", Img(a), {a}, {{a, test::MovedTo("")}}, Img(a), {1}, {""}, "1"},
      {"blank new address: moved, description kept", Img(a), {a}, {{a, test::MovedTo(" \t")}}, Img(a), {1}, {""}, "1"},
      {"case counts", Img("http://P/a.jpg"), {a}, {}, Img("http://P/a.jpg"), {1}, {""}, "1"},
      {"service error", Img(a), {a}, {{a, test::ServiceError("40001", G("图片太大"))}}, Img(a), {2}, {"图片太大"}, "2"},
      {"unreadable reply",
       Img(a),
       {a},
       {{a, test::ServiceError("000", "<html>busy")}},
       Img(a),
       {2},
       {"<html>busy"},
       "2"},
      {"one fails, the other moves",
       Img(a) + Img("http://p/b.jpg"),
       {a, "http://p/b.jpg"},
       {{a, test::ServiceError("1", "no")}},
       Img(a) + Img(NewAddress("http://p/b.jpg")),
       {2, 1},
       {"no", ""},
       "2"},
      {"nothing listed", Img(a), {}, {}, Img(a), {}, {}, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.Reset();
    view = RecordingView();
    Load({c.description});
    Analysis(c.description, c.urls);
    for (const auto& [key, reply] : c.replies) service.ScriptTransfer(key, {reply});
    Run();
    const auto& item = tables.baobeiList[0];
    EXPECT_EQ(item.description, c.after);
    EXPECT_EQ(PictureStatuses(0), c.pictures);
    std::vector<std::string> errors;
    for (const auto& p : item.images) errors.push_back(U(p.errorMsg));
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(item.status, c.status);
    EXPECT_EQ(test::SavedDescriptions(tables.csvFileName), (std::vector<std::string>{c.after}));
  }
}

TEST_F(MoveWorkerTest, LocalPictures) {
  const std::string there = (dir / "there.jpg").string();
  test::WriteFile(there, "\xFF\xD8\xFF jpeg bytes");
  const std::string present = test::FileUrl(there);
  const std::string upper = "FILE:///" + test::AddressPathOf(there);
  const std::string missing = test::FileUrl(dir / "missing.jpg");
  const std::string drive = "file:///D:/pics/a.jpg";
  const std::string d = Img(present) + Img(upper) + Img(missing) + Img(drive);
  Load({d});
  Analysis(d, {present, upper, missing, drive});
  Run();

  const std::string wire = test::AddressPathOf(there);
  // Both addresses name the same file with the same content: sent once.
  EXPECT_EQ(service.calls,
            (std::vector<std::string>{"analyse " + d, "open S1", "upload " + wire + " " + there, "close"}));
  const auto& item = tables.baobeiList[0];
  EXPECT_EQ(item.description, Img(NewAddress(wire)) + Img(NewAddress(wire)) + Img(missing) + Img(drive));
  EXPECT_EQ(PictureStatuses(0), (std::vector<int32_t>{1, 1, 2, 2}));
  for (const auto& p : item.images) EXPECT_EQ(p.isLocal, 1);
  EXPECT_EQ(U(item.images[2].errorMsg), "本地文件不存在");
  EXPECT_EQ(U(item.images[3].errorMsg), "本地文件不存在");
}

// A service can list any address; a local file is read only when the
// description sent for analysis named it, and only when it is a plain picture.
TEST_F(MoveWorkerTest, LocalPicturesThatAreNeverRead) {
#ifdef _WIN32
  const bool kPosix = false;  // no FIFOs, /proc or /dev: those rows are Linux's
  const std::string fifo;
#else
  const bool kPosix = true;
  const std::string fifo = (dir / "pipe.jpg").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
  const std::string big = (dir / "big.jpg").string();
  test::WriteFile(big, "x");
  std::filesystem::resize_file(big, kMaxLocalPictureBytes + 1);
  const std::string there = (dir / "there.jpg").string();
  test::WriteFile(there, "\xFF\xD8\xFF jpeg bytes");
  // Packages come from suppliers: a description may name any file of the seller's.
  const std::string passwords = (dir / "passwords.txt").string();
  test::WriteFile(passwords, "mail: secret\n");
  const std::string key = (dir / "id_rsa.jpg").string();
  test::WriteFile(key, "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  const std::string png = (dir / "a.png").string();
  test::WriteFile(png, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  // Beside a picture the description names lies another whose name starts the same.
  const std::string unlisted = (dir / "unlisted.jpg").string();
  test::WriteFile(unlisted, "\xFF\xD8\xFF jpeg bytes");
  test::WriteFile(unlisted + ".orig", "\xFF\xD8\xFF jpeg bytes");
  struct Case {
    const char* name;
    std::string address;
    bool inDescription;
    std::string error;  // "" when uploaded
    bool posixOnly = false;
    std::string description = {};  // instead of the address alone
  };
  const Case cases[] = {
      {"listed and in the description", test::FileUrl(there), true, ""},
      {"listed but not in the description", "file:///etc/hostname", false, "本地文件不在宝贝描述中，未上传。"},
      {"letter case does not help", "FILE:///proc/self/environ", false, "本地文件不在宝贝描述中，未上传。"},
      {"a FIFO", test::FileUrl(fifo), true, "本地文件不是普通文件，未上传。", true},
      {"a /proc file", "file:///proc/self/environ", true, "本地文件不是普通文件，未上传。", true},
      {"a device", "file:///dev/zero", true, "本地文件不是普通文件，未上传。", true},
      {"an oversized file", test::FileUrl(big), true, "本地文件超过64MB，未上传。"},
      {"a text file", test::FileUrl(passwords), true, "不是图片文件：" + passwords},
      {"text behind a picture's extension", test::FileUrl(key), true, "不是图片文件：" + key},
      {"a PNG picture", test::FileUrl(png), true, ""},
      {"only a longer name in the description", test::FileUrl(unlisted), true, "本地文件不在宝贝描述中，未上传。",
       false, Img(test::FileUrl(unlisted) + ".orig")},
      {"only inside a longer address", test::FileUrl(unlisted), true, "本地文件不在宝贝描述中，未上传。", false,
       Img("http://p/" + test::FileUrl(unlisted))},
      {"named in quotes", test::FileUrl(unlisted), true, "", false, "<img src=\"" + test::FileUrl(unlisted) + "\">"},
      {"named in text", test::FileUrl(unlisted), true, "", false, G("见") + test::FileUrl(unlisted) + G("。")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.posixOnly && !kPosix) continue;
    service.Reset();
    const std::string d = !c.description.empty() ? c.description
                          : c.inDescription      ? Img(c.address)
                                                 : "<p>no picture</p>";
    Load({d});
    Analysis(d, {c.address});
    Run();
    const auto& image = tables.baobeiList[0].images.at(0);
    const bool uploaded = std::count_if(service.calls.begin(), service.calls.end(),
                                        [](const std::string& call) { return call.rfind("upload ", 0) == 0; }) > 0;
    EXPECT_EQ(uploaded, c.error.empty());
    EXPECT_EQ(image.status, c.error.empty() ? 1 : 2);
    EXPECT_EQ(U(image.errorMsg), c.error);
  }
}

// A new address that is a local path would let a later picture of the item
// pass for one the description named.
TEST_F(MoveWorkerTest, ALocalNewAddressIsRefused) {
  const std::string d = Img("http://p/1");
  Load({d});
  Analysis(d, {"http://p/1", "file:///etc/passwd"});
  service.ScriptTransfer("http://p/1", {test::MovedTo("file:///etc/passwd")});
  Run();
  EXPECT_EQ(tables.baobeiList[0].description, d);
  EXPECT_EQ(PictureStatuses(0), (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(U(tables.baobeiList[0].images[0].errorMsg), "服务返回的新地址无效：file:///etc/passwd");
  EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "upload etc/passwd /etc/passwd"), 0);
}

TEST(StartsLikePicture, TheFirstBytesDecide) {
  const std::pair<std::string, bool> cases[] = {
      {"\xFF\xD8\xFF\xE0", true},
      {std::string("\x89PNG\r\n\x1A\n\0\0\0\r", 12), true},
      {"GIF89a;", true},
      {"GIF87a;", true},
      {std::string("BM\x36\0\0\0\0\0\0\0\x36\0", 12), true},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {"RIFF\x10", false},  // shorter than a WebP header
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false},
      {"BM", false},
      {"\xFF\xD8", false},
      {"-----BEGIN OPENSSH PRIVATE KEY-----", false},
      {"", false},
  };
  for (const auto& [head, picture] : cases) EXPECT_EQ(StartsLikePicture(head), picture) << head;
}

TEST(LocalPictureFor, PathsAndWireNames) {
  struct Case {
    std::string url;
    bool local;
    std::string file, wire;
  };
  const Case cases[] = {
      {"file:///home/u/a.jpg", true, "/home/u/a.jpg", "home/u/a.jpg"},
      {"FILE:///home/u/a b.jpg", true, "/home/u/a b.jpg", "home/u/a b.jpg"},
      {"file:///D:/pics/a%20b.jpg", true, "D:/pics/a%20b.jpg", "D:/pics/a%20b.jpg"},
      {"http://x/?u=file:///a", true, "//?u=file:///a", "/?u=file:///a"},
      {"file://host/a.jpg", false, "", ""},
      {"http://p/a.jpg", false, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLocalPicture(c.url), c.local) << c.url;
    if (!c.local) continue;
    const LocalPicture p = LocalPictureFor(c.url);
    EXPECT_EQ(p.file.string(), c.file) << c.url;
    EXPECT_EQ(p.wireName, c.wire) << c.url;
  }
  // The wire name stays GBK; the file is found under its UTF-8 name.
  const LocalPicture p = LocalPictureFor("file:///tmp/" + G("图片") + ".jpg");
  EXPECT_EQ(p.wireName, "tmp/" + G("图片") + ".jpg");
  EXPECT_EQ(p.file.string(), "/tmp/图片.jpg");
  EXPECT_EQ(OpenLocalPicture(LocalPictureFor("file:///D:/a.jpg").file).refusal(), LocalRefusal::Missing);
}

TEST(ReplaceAll, ExactLeftToRightNeverRescanning) {
  struct Case {
    std::string text, from, to, out;
  };
  const Case cases[] = {
      {"aXbXc", "X", "YY", "aYYbYYc"}, {"aaa", "aa", "b", "ba"}, {"ab", "b", "bb", "abb"}, {"abc", "", "z", "abc"},
      {"Abc", "a", "z", "Abc"},        {"aXa", "a", "", "X"},    {"xx", "x", "x", "xx"},   {"none", "q", "z", "none"},
  };
  for (auto c : cases) {
    ReplaceAll(c.text, c.from, c.to);
    EXPECT_EQ(c.text, c.out) << c.from << " -> " << c.to;
  }
}

// A moved address never rewrites a longer address that starts with it.
TEST(ReplaceAddress, OnlyWholeAddresses) {
  struct Case {
    const char* name;
    std::string text, out;
  };
  const std::string a = "http://img/T1abc.jpg";
  const Case cases[] = {
      {"size variant", "<img src=" + a + "_310x310.jpg>", "<img src=" + a + "_310x310.jpg>"},
      {"query", "<img src=\"" + a + "?v=2\">", "<img src=\"" + a + "?v=2\">"},
      {"quote", "<img src=\"" + a + "\">", "<img src=\"N\">"},
      {"parenthesis", "url(" + a + ")", "url(N)"},
      {"entity quote", "src=&quot;" + a + "&quot;", "src=&quot;N&quot;"},
      {"end of the text", a, "N"},
      {"twice, one a variant", a + " " + a + ".webp " + a, "N " + a + ".webp N"},
      {"followed by GBK text", a + G("图"), "N" + G("图")},
  };
  for (auto c : cases) {
    ReplaceAddress(c.text, a, "N");
    EXPECT_EQ(c.text, c.out) << c.name;
  }
}

// The item the stop code met is settled as what it is: two pictures moved,
// two not, each with the service's reason, in the log and in the report; the
// repair is offered, and its retry sends only what is left.
TEST_F(MoveWorkerTest, StopCodeOnTheThirdPicture) {
  const std::vector<std::string> urls = {"http://p/1", "http://p/2", "http://p/3", "http://p/4"};
  std::string d;
  for (const auto& u : urls) d += Img(u);
  Load({d, Img("http://p/later")});
  Analysis(d, urls);
  service.ScriptTransfer("http://p/3", {test::ServiceError("30019", G("余额不足"))});
  const RunResult result = Run();

  EXPECT_EQ(result.end, RunEnd::StopCode);
  EXPECT_EQ(result.stopCode, "30019");
  EXPECT_EQ(U(result.stopMessage), "余额不足");
  EXPECT_EQ(PictureStatuses(0), (std::vector<int32_t>{1, 1, 2, 2}));
  const auto& item = tables.baobeiList[0];
  EXPECT_EQ(item.images[3].code, "30019");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"2", "0"}));
  EXPECT_EQ(service.calls.back(), "close");  // the later item is never analysed
  EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "download http://p/4"), 0);

  // Two steps for the moved pictures, none for the third, then the box and
  // the step that settles the item; the end steps follow, with the repair.
  const std::vector<std::string> tail(view.events.end() - 10, view.events.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"cell 1 处理中 black", "step", "step", "message 错误 error: 余额不足", "step",
                                      "enable Log", "enable Grid", "show Repair", "enable Repair", "enable Next"}));
  EXPECT_EQ(RecordingView::LogOf(view.steps.back()),
            (std::vector<std::string>{
                "black: 宝贝(t1)，商品图片共4张 完成:2 出错:2\r\n",
                "red: 图片(http://p/3)出现错误,错误为:余额不足\r\n图片(http://p/4)出现错误,错误为:余额不足\r\n"}));
  EXPECT_EQ(test::CellEvent(*view.steps.back().cell), "cell 1 出错 red");
  EXPECT_NE(MoveReportText(tables).find("http://p/4,,失败,30019,余额不足"), std::string::npos);
  EXPECT_EQ(test::SavedDescriptions(tables.csvFileName)[0],
            Img(NewAddress("http://p/1")) + Img(NewAddress("http://p/2")) + Img("http://p/3") + Img("http://p/4"));

  // Deleting failed pictures keeps the ones the stop code held back.
  RunTables copy = tables;
  RecordingView deleting;
  ApplyRepairChoice(copy, deleting, RepairChoice::Delete);
  EXPECT_EQ(copy.baobeiList[0].description, tables.baobeiList[0].description);
  EXPECT_EQ(copy.baobeiList[0].status, "2");
  EXPECT_EQ(deleting.Count("hide Repair"), 0u);

  service.Reset();
  view = RecordingView();
  ASSERT_TRUE(ApplyRepairChoice(tables, view, RepairChoice::Retry));
  Run();
  EXPECT_EQ(service.calls, (std::vector<std::string>{
                               "open S1",
                               "download http://p/3",
                               "download http://p/4",
                               "close",
                               "analyse " + Img("http://p/later"),
                           }));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"1", "1"}));
}

// A picture that failed on the network in an earlier pass and is answered
// with a stop code in the next one carries the stop's code and reason.
TEST_F(MoveWorkerTest, StopCodeOnAPictureThatFailedBefore) {
  const std::string d = Img("http://p/1") + Img("http://p/2") + Img("http://p/3");
  Load({d});
  Analysis(d, {"http://p/1", "http://p/2", "http://p/3"});
  service.ScriptTransfer("http://p/2", {test::NetworkDown(), test::ServiceError("30019", G("余额不足"))});
  const RunResult result = Run();

  EXPECT_EQ(result.end, RunEnd::StopCode);
  EXPECT_EQ(PictureStatuses(0), (std::vector<int32_t>{1, 2, 1}));
  EXPECT_EQ(tables.baobeiList[0].images[1].code, "30019");
  EXPECT_EQ(U(tables.baobeiList[0].images[1].errorMsg), "余额不足");
}

// An expired session or a suspended account shows already in the analysis:
// the run ends there instead of passing every later item off as done.
TEST_F(MoveWorkerTest, StopCodeInTheAnalysisEndsTheRun) {
  Load({Img("http://p/1"), Img("http://p/2")});
  Analysis(Img("http://p/1"), {"http://p/1"});
  service.ScriptAnalysis(Img("http://p/2"), {AnalysisOutcome::Stop("30010", G("会话已过期"))});
  const RunResult result = Run();

  EXPECT_EQ(result.end, RunEnd::StopCode);
  EXPECT_EQ(result.stopCode, "30010");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"1", "2"}));  // settled, never left "处理中"
  EXPECT_TRUE(tables.baobeiList[1].images.empty());             // analysed again by the repair
  EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "message 错误 error: 会话已过期"), 1);
  EXPECT_EQ(RecordingView::LogOf(view.steps.back()),
            (std::vector<std::string>{"black: 宝贝(t2) 分析图片地址失败", "black: 会话已过期"}));
  EXPECT_EQ(test::CellEvent(*view.steps.back().cell), "cell 2 出错 red");
  EXPECT_EQ(view.Count("show Repair"), 1u);
}

// An album the service does not know fails the item with the service's word
// at once; the run goes on, and the repair analyses it again.
TEST_F(MoveWorkerTest, AnAnalysisErrorFailsTheItem) {
  Load({Img("http://p/1"), Img("http://p/2")});
  service.ScriptAnalysis(Img("http://p/1"), {AnalysisOutcome::Error("10005", G("相册不存在")), {{"http://p/1"}}});
  Analysis(Img("http://p/2"), {"http://p/2"});
  const RunResult result = Run();

  EXPECT_EQ(result.end, RunEnd::Finished);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"2", "1"}));
  const auto& item = tables.baobeiList[0];
  EXPECT_EQ(item.errorCode, "10005");
  EXPECT_TRUE(item.images.empty());
  EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "analyse " + Img("http://p/1")), 1);
  EXPECT_EQ(RecordingView::LogOf(view.steps[0]),
            (std::vector<std::string>{"black: 宝贝(t1) 分析图片地址失败", "black: 相册不存在"}));
  EXPECT_EQ(test::CellEvent(*view.steps[0].cell), "cell 1 出错 red");

  ApplyRepairChoice(tables, view, RepairChoice::Retry);
  Run();
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(tables.baobeiList[0].description, Img(NewAddress("http://p/1")));
}

TEST_F(MoveWorkerTest, PackageWrittenAfterThe9thAnd19thPassAndAtTheEnd) {
  std::vector<std::string> descriptions;
  for (int i = 1; i <= 25; ++i) descriptions.push_back(Img("http://p/" + std::to_string(i)));
  Load(descriptions);
  for (const auto& d : descriptions) Analysis(d, {d.substr(9, d.size() - 10)});
  // What the file on disk holds when each item's picture is sent.
  std::vector<int> movedOnDisk;
  service.onTransfer = [&](const std::string&) {
    int n = 0;
    for (const auto& d : test::SavedDescriptions(tables.csvFileName)) n += d.find("new(") != std::string::npos;
    movedOnDisk.push_back(n);
  };
  const RunResult result = Run(Unpaced());

  std::vector<int> expected;
  for (int item = 1; item <= 25; ++item) expected.push_back(item <= 9 ? 0 : item <= 19 ? 9 : 19);
  EXPECT_EQ(movedOnDisk, expected);
  EXPECT_EQ(result.passes, 25);
  EXPECT_EQ(result.saves, 3);
  EXPECT_EQ(test::SavedDescriptions(tables.csvFileName).back(), Img(NewAddress("http://p/25")));
  EXPECT_EQ(view.Count("message 提示 none: 数据包处理完成，请继续下一步"), 1u);
}

TEST_F(MoveWorkerTest, EmptyPackage) {
  Load({});
  std::filesystem::remove(tables.csvFileName);
  const RunResult result = Run();
  EXPECT_EQ(result.end, RunEnd::Finished);
  EXPECT_EQ(result.saves, 1);
  EXPECT_TRUE(service.calls.empty());
  EXPECT_EQ(view.events,
            (std::vector<std::string>{"disable Log", "disable Grid", "disable Repair", "hide Repair", "disable Next",
                                      "enable Log", "enable Grid", "enable Repair", "enable Next"}));
  EXPECT_TRUE(std::filesystem::exists(tables.csvFileName));
}

TEST_F(MoveWorkerTest, ItemsWithoutPicturesAndAFailedItem) {
  const std::string failing = Img("http://p/bad");
  Load({"", Img("http://p/none"), failing});
  Analysis(failing, {"http://p/bad"});
  service.ScriptTransfer("http://p/bad", {test::ServiceError("1", "x")});
  Run();
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"1", "1", "2"}));
  // The empty description is never sent.
  EXPECT_EQ(service.calls.front(), "analyse " + Img("http://p/none"));
  EXPECT_EQ(RecordingView::LogOf(view.steps[0]),
            (std::vector<std::string>{"black: 宝贝(t1)，商品图片共0张 完成:0 出错:0\r\n"}));
  EXPECT_EQ(test::CellEvent(*view.steps[0].cell), "cell 1 完成 blue");
  EXPECT_EQ(view.Count("message 提示 none: 数据包处理完成，请继续下一步"), 0u);
  EXPECT_EQ(view.events.end()[-3], "show Repair");
}

TEST(PeriodicSaveDue, EveryTenthPassUnlessSavingHasBecomeCostly) {
  struct Case {
    int counter;
    std::chrono::milliseconds lastSave, since;
    bool due;
  };
  const Case cases[] = {
      {10, 0ms, 0ms, true},   {9, 0ms, 0ms, false},      {20, 9ms, 0ms, true},       {20, 10ms, 89ms, false},
      {20, 10ms, 90ms, true}, {30, 100ms, 500ms, false}, {31, 100ms, 5000ms, false}, {40, 100ms, 900ms, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PeriodicSaveDue(c.counter, c.lastSave, c.since), c.due)
        << c.counter << " " << c.lastSave.count() << " " << c.since.count();
}

TEST(NetworkPause, DoublesFromTheFirstPause) {
  const MoveOptions options;
  const std::vector<std::chrono::milliseconds> expected = {1s, 2s, 4s, 8s, 16s};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(NetworkPause(options, k), expected[k - 1]) << k;
  EXPECT_EQ(NetworkPause(options, 60), kMaxNetworkPause);
  EXPECT_EQ(NetworkPause({5, 0ms}, 4), 0ms);
}

TEST_F(MoveWorkerTest, NetworkFailuresAreRetriedThenSettledAsFailed) {
  struct Case {
    const char* name;
    int maxPasses;
    std::vector<test::AnalysisReply> analysis;
    std::vector<test::FakeReply> transfer;
    int passes;  // over the first item
    std::string status;
    std::vector<int32_t> pictures;
  };
  const std::string a = "http://p/a";
  const Case cases[] = {
      {"transfer recovers", 5, {{{a}}}, {test::NetworkDown(), test::NetworkDown(), test::MovedTo("n")}, 3, "1", {1}},
      {"transfer never recovers", 5, {{{a}}}, {test::NetworkDown()}, 5, "2", {2}},
      {"no retries at all", 1, {{{a}}}, {test::NetworkDown()}, 1, "2", {2}},
      {"analysis recovers", 5, {std::nullopt, {{a}}}, {test::MovedTo("n")}, 2, "1", {1}},
      {"analysis never recovers", 3, {std::nullopt}, {}, 3, "2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.Reset();
    view = RecordingView();
    Load({Img(a), Img("http://p/next")});
    service.ScriptAnalysis(Img(a), c.analysis);
    if (!c.transfer.empty()) service.ScriptTransfer(a, c.transfer);
    const RunResult result = Run(NoPause(c.maxPasses));

    EXPECT_EQ(result.end, RunEnd::Finished);
    EXPECT_EQ(result.passes, c.passes + 1);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{c.status, "1"}));
    EXPECT_EQ(PictureStatuses(0), c.pictures);
    EXPECT_EQ(view.Count("select 1"), static_cast<size_t>(c.passes));
    if (c.status == "2") {
      // The step that gave up: the network message, the cell "出错".
      const auto& gaveUp = view.steps[view.steps.size() - 2];
      EXPECT_EQ(RecordingView::LogOf(gaveUp),
                (std::vector<std::string>{"black: 宝贝(t1) 分析图片地址失败", "black: 网络出现错误，请稍后再试。"}));
      EXPECT_EQ(test::CellEvent(*gaveUp.cell), "cell 1 出错 red");
      EXPECT_EQ(tables.baobeiList[0].errorCode, "10060");
      EXPECT_EQ(view.Count("show Repair"), 1u);
    }
  }
}

// Over the wire: only a broken exchange is retried. A reply that arrived but
// cannot be read fails the item (or the picture) at once with the reason.
TEST(MoveOverHttp, OnlyTransportFailuresAreRetried) {
  using test::Answer;
  using test::HttpReply;
  const std::string list = HttpReply(200, "OK", "<r><image>http://p/a</image></r>");
  const std::string moved = HttpReply(200, "OK", "<r><image>http://new/a</image></r>");
  const std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<r><ima";
  struct Case {
    const char* name;
    std::string analysis, download;  // the service's answers
    size_t analyses, downloads;      // requests it saw
    std::string logHas;
  };
  const Case cases[] = {
      {"analysis: connection cut", cut, moved, 3, 0, "网络出现错误，请稍后再试。"},
      {"analysis: Service busy", HttpReply(200, "OK", "Service busy"), moved, 1, 0,
       "服务的回复不是可以读取的文档。详细信息：Service busy"},
      {"analysis: empty 200", HttpReply(200, "OK", ""), moved, 1, 0, "服务的回复是空的。"},
      {"analysis: error cut before its message", HttpReply(200, "OK", "<r><error><c>1</c>"), moved, 1, 0,
       "服务的回复中途断开，不完整。详细信息：<r><error><c>1</c>"},
      {"analysis: empty image element", HttpReply(200, "OK", "<r><image></image></r>"), moved, 1, 0,
       "服务的回复中有空的图片地址。详细信息：<r><image></image></r>"},
      {"download: connection cut", list, cut, 1, 3, "网络出现错误，请稍后再试。"},
      {"download: empty image element", list, HttpReply(200, "OK", "<r><image></image></r>"), 1, 1,
       "图片(http://p/a)出现错误,错误为:服务的回复中有空的图片地址。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::LoopbackServer server([&](const test::RecordedRequest& r) {
      return Answer{r.RequestLine().find("/analysis") != std::string::npos ? c.analysis : c.download};
    });
    test::TempDir dir;
    RunTables tables = test::LoadMovingPackage(dir, {Img("http://p/a")});
    HttpPhotoService service(server.BaseUrl());
    RecordingView view;
    const RunResult result = MoveWorker(tables, service, view, {3, 0ms}).Run();

    size_t analyses = 0, downloads = 0;
    for (const auto& r : server.Requests())
      ++(r.RequestLine().find("/analysis") != std::string::npos ? analyses : downloads);
    EXPECT_EQ(analyses, c.analyses);
    EXPECT_EQ(downloads, c.downloads);
    EXPECT_EQ(result.passes, static_cast<int>(std::max(c.analyses, c.downloads)));
    EXPECT_EQ(tables.baobeiList[0].status, "2");
    std::string log;
    for (const auto& line : RecordingView::LogOf(view.steps.back())) log += line + "\n";
    EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
    EXPECT_EQ(view.Count("show Repair"), 1u);
  }
}

TEST_F(MoveWorkerTest, AnAnalysisFailureIsShownAsSuch) {
  Load({Img("http://p/a")});
  service.ScriptAnalysis(Img("http://p/a"), {std::nullopt, {{"http://p/a"}}});
  Run();
  EXPECT_EQ(RecordingView::LogOf(view.steps[0]),
            (std::vector<std::string>{"black: 宝贝(t1) 分析图片地址失败", "black: 网络出现错误，请稍后再试。"}));
  EXPECT_FALSE(view.steps[0].cell);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"1"}));
}

TEST_F(MoveWorkerTest, StopFromAnotherThreadEndsTheRunAtOnce) {
  std::vector<std::string> descriptions;
  for (int i = 1; i <= 4; ++i) descriptions.push_back(Img("http://p/" + std::to_string(i)));
  Load(descriptions);
  for (const auto& d : descriptions) Analysis(d, {d.substr(9, d.size() - 10)});
  service.ScriptTransfer("http://p/3", {test::Hang()});

  MoveWorker worker(tables, service, view, NoPause());
  RunResult result;
  std::thread thread([&] { result = worker.Run(); });
  service.WaitUntilHanging();
  const size_t eventsBefore = view.events.size();
  const auto start = std::chrono::steady_clock::now();
  worker.Stop();
  thread.join();

  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(result.end, RunEnd::Stopped);
  EXPECT_EQ(view.events.size(), eventsBefore);  // nothing more reaches the screen
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"1", "1", "0", "0"}));
  EXPECT_EQ(PictureStatuses(2), (std::vector<int32_t>{0}));
  EXPECT_EQ(test::SavedDescriptions(tables.csvFileName),
            (std::vector<std::string>{Img(NewAddress("http://p/1")), Img(NewAddress("http://p/2")), Img("http://p/3"),
                                      Img("http://p/4")}));
}

TEST_F(MoveWorkerTest, StopEndsANetworkPause) {
  Load({Img("http://p/a")});
  Analysis(Img("http://p/a"), {"http://p/a"});
  service.ScriptTransfer("http://p/a", {test::NetworkDown()});
  MoveWorker worker(tables, service, view, {5, 10s});
  RunResult result;
  std::thread thread([&] { result = worker.Run(); });
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  worker.Stop();
  thread.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(result.end, RunEnd::Stopped);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"0"}));
  EXPECT_EQ(test::SavedDescriptions(tables.csvFileName).size(), 1u);
}

TEST_F(MoveWorkerTest, FailedSavesAreShownNotLost) {
  std::vector<std::string> descriptions;
  for (int i = 1; i <= 25; ++i) descriptions.push_back(Img("http://p/" + std::to_string(i)));
  Load(descriptions);
  const std::string before = test::ReadFile(tables.csvFileName);
  // A folder cannot be replaced by a file: every save fails.
  const auto original = tables.csvFileName;
  tables.csvFileName = (dir / "a-folder").string();
  std::filesystem::create_directory(tables.csvFileName);
  const RunResult result = Run(Unpaced());

  EXPECT_EQ(result.end, RunEnd::Finished);
  EXPECT_EQ(result.saves, 3);
  EXPECT_EQ(result.saveFailures, 3);
  EXPECT_FALSE(result.lastSaveError.empty());
  // Once for the periodic saves, once for the last one.
  size_t boxes = 0;
  for (const auto& m : view.messages)
    boxes += U(m.text).rfind("保存数据包失败：", 0) == 0 && m.icon == MessageIcon::Error;
  EXPECT_EQ(boxes, 2u);
  EXPECT_EQ(Statuses(), std::vector<std::string>(25, "1"));
  EXPECT_EQ(test::ReadFile(original), before);
}

// Pictures moved into the album while their new addresses can never be
// written back would be lost work: the run refuses before the first transfer.
TEST_F(MoveWorkerTest, APackageThatCannotBeWrittenIsRefusedBeforeAnyTransfer) {
  Load({Img("http://p/1")});
  test::WriteFile(dir / "a-file", "x");
  tables.csvFileName = (dir / "a-file" / "shop.csv").string();  // its folder is a file: nothing can be created there
  const RunResult result = Run();

  EXPECT_EQ(result.end, RunEnd::NotWritable);
  EXPECT_TRUE(service.calls.empty());
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(U(view.messages[0].text).rfind("数据包无法写入，搬家没有开始：", 0), 0u);
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(Statuses(), std::vector<std::string>{"0"});
  EXPECT_EQ(view.Count("enable Next"), 1u);
}

}  // namespace
}  // namespace kestrum
