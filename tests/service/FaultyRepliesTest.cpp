// The wizard's login and move against the stand-in when it answers a login or
// an analysis with something other than its document: a portal's page, half
// a document, an error that reads as "000". None of them may pass for a
// login or for an item without pictures.

#include <gtest/gtest.h>

#include <chrono>

#include "ServiceTestSupport.h"
#include "moving/HttpPhotoService.h"
#include "moving/Login.h"
#include "moving/MoveWorker.h"
#include "unit/moving/MovingPackage.h"
#include "unit/moving/RecordingView.h"

namespace kestrum::test {
namespace {

class LoginOutcome : public LoginView {
 public:
  void ShowLoginError(const std::string& message) override { error = U(message); }
  void LoginDone() override { done = true; }
  std::string error;
  bool done = false;
};

TEST(FaultyReplies, NeitherALoginNorAnEmptyItem) {
  struct Case {
    const char* name;
    const char* login;     // what the login gets instead of its reply
    const char* analysis;  // what the analysis gets
    bool pictures;         // the description holds three pictures
    // A failed login's message, or the item's status and the start of its last log line.
    std::string loginError;
    std::string status;
    std::string logHas;
    size_t moved;  // pictures the service stored
  };
  const Case cases[] = {
      {"good replies", "none", "none", true, "", "1", "商品图片共3张 完成:3 出错:0", 3},
      {"an empty list that is the real document", "none", "none", false, "", "1", "商品图片共0张 完成:0 出错:0", 0},
      {"analysis: HTML page with 200", "none", "page", true, "", "2",
       "服务的回复不是可以读取的文档。详细信息：<!DOCTYPE html>", 0},
      {"analysis: cut behind the first picture", "none", "cutMidList", true, "", "2", "服务的回复中途断开，不完整。",
       0},
      {"analysis: cut inside an address", "none", "cutInElement", true, "", "2", "服务的回复中途断开，不完整。", 0},
      {"analysis: error with the code 000", "none", "error000", true, "", "2", "服务暂时不可用。", 0},
      {"analysis: <error/>", "none", "emptyError", true, "", "2",
       "服务的回复中的错误信息无法读取。详细信息：<result><error/></result>", 0},
      {"login: HTML page with 200", "page", "none", true, "服务的回复不是可以读取的文档。详细信息：<!DOCTYPE html>", "",
       "", 0},
      {"login: cut behind the first album", "cutMidList", "none", true, "服务的回复中途断开，不完整。", "", "", 0},
      {"login: cut inside the replacement address", "cutInElement", "none", true, "服务的回复中途断开，不完整。", "",
       "", 0},
      {"login: error with the code 000", "error000", "none", true, "服务暂时不可用。", "", "", 0},
      {"login: <error/>", "emptyError", "none", true, "<result><error/></result>", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureSite site;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) site.Put(name, JpegBytes(name));
    RunningService service(std::string(R"({"accounts": [{"user": "seller", "password": "pw",
        "albums": [{"id": "1", "name": "a"}, {"id": "2", "name": "b"}],
        "faultyReplies": {"login": ")") +
                           c.login + R"(", "analysis": ")" + c.analysis + R"("}}]})");
    TempDir dir;
    const std::string description =
        c.pictures ? Img(site.Url("/site/a.jpg")) + Img(site.Url("/site/b.jpg")) + Img(site.Url("/site/c.jpg"))
                   : "<p>no pictures</p>";
    RunTables tables = LoadMovingPackage(dir, {description});
    tables.sessionId.clear();
    tables.replaceImageUrl.clear();

    LoginOutcome login;
    LoginRunner(tables, login, service.url()).Execute("seller", "pw", {});
    if (!c.loginError.empty()) {
      EXPECT_FALSE(login.done);
      EXPECT_NE(login.error.find(c.loginError), std::string::npos) << login.error;
      EXPECT_TRUE(tables.sessionId.empty());
      EXPECT_TRUE(tables.websiteList.empty());
      EXPECT_TRUE(tables.replaceImageUrl.empty());
      continue;
    }
    ASSERT_TRUE(login.done) << login.error;
    EXPECT_EQ(tables.websiteList.size(), 2u);

    HttpPhotoService photos(service.url());
    RecordingView view;
    MoveWorker(tables, photos, view, {3, std::chrono::milliseconds(0)}).Run();
    EXPECT_EQ(tables.baobeiList[0].status, c.status);
    ASSERT_FALSE(view.steps.empty());
    std::string log;
    for (const auto& line : RecordingView::LogOf(view.steps.back())) log += line + "\n";
    EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
    size_t stored = 0;
    if (std::filesystem::exists(service.DataDir()))
      for (const auto& entry : std::filesystem::recursive_directory_iterator(service.DataDir()))
        stored += entry.is_regular_file();
    EXPECT_EQ(stored, c.moved);
  }
}

}  // namespace
}  // namespace kestrum::test
