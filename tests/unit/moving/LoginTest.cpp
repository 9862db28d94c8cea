#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "moving/Login.h"

namespace kestrum {
namespace {

using test::G;

class RecordingLoginView : public LoginView {
 public:
  void ShowLoginError(const std::string& message) override {
    std::lock_guard lock(mutex_);
    errors.push_back(message);
    changed_.notify_all();
  }
  void LoginDone() override {
    std::lock_guard lock(mutex_);
    ++done;
    changed_.notify_all();
  }
  // Waits until n outcomes arrived.
  bool WaitFor(size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return errors.size() + done >= n; });
  }

  std::vector<std::string> errors;
  size_t done = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Drives LoginCallback the way a login thread does: a failed read comes back
// once more as a failure.
void Deliver(int code, const std::string& text, RunTables& tables, LoginView& view) {
  std::string failure;
  if (!LoginCallback(code, text, tables, view, failure)) LoginCallback(kLoginFailed, failure, tables, view, failure);
}

TEST(LoginCallback, Outcomes) {
  struct Case {
    const char* name;
    int code;
    std::string text;
    bool done;
    std::string error;
    std::string session;
    size_t albums;
  };
  const Case cases[] = {
      {"success", kLoginReplied, G("<r><s>S1</s><l><a><n>相册</n><i>11</i></a></l><u>R</u></r>"), true, "", "S1", 1},
      {"service error", kLoginReplied, G("<r><error><c>100</c><m>密码错误</m></error></r>"), false, G("密码错误"), "",
       0},
      {"not XML", kLoginReplied, "garbage", false, "garbage", "", 0},
      {"empty reply", kLoginReplied, "", false, "", "", 0},
      {"transport failure text", kLoginFailed, "Couldn't connect to server", false, "Couldn't connect to server", "",
       0},
  };
  for (const auto& c : cases) {
    RunTables tables;
    RecordingLoginView view;
    Deliver(c.code, c.text, tables, view);
    EXPECT_EQ(view.done, c.done ? 1u : 0u) << c.name;
    if (!c.done) {
      ASSERT_EQ(view.errors.size(), 1u) << c.name;
      EXPECT_EQ(view.errors[0], c.error) << c.name;
    }
    EXPECT_EQ(tables.sessionId, c.session) << c.name;
    EXPECT_EQ(tables.websiteList.size(), c.albums) << c.name;
  }
}

TEST(LoginCallback, MissingNodeShowsTheReaderFailureAndKeepsWhatWasRead) {
  RunTables tables;
  RecordingLoginView view;
  Deliver(kLoginReplied, "<r><s>S1</s></r>", tables, view);
  EXPECT_EQ(view.done, 0u);
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_FALSE(view.errors[0].empty());
  EXPECT_EQ(tables.sessionId, "S1");
}

TEST(LoginRunner, LogsInOverHttpAndEachSuccessReplacesTheAlbums) {
  httplib::Server server;
  server.Post("/moving2/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><r><s>S9</s><l><a><n>A</n><i>1</i></a></l><u>R</u></r>",
                    "text/xml");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  RunTables tables;
  RecordingLoginView view;
  {
    LoginRunner runner(tables, view, "http://127.0.0.1:" + std::to_string(port));
    runner.Start("u", "p");
    runner.Start("u", "p");  // two logins that finish together take turns
    ASSERT_TRUE(view.WaitFor(2));
  }
  EXPECT_EQ(view.done, 2u);
  EXPECT_EQ(tables.sessionId, "S9");
  EXPECT_EQ(tables.websiteList.size(), 1u);  // not the same albums twice
  EXPECT_EQ(tables.replaceImageUrl, "R");
  server.stop();
  serving.join();
}

TEST(LoginRunner, UnreachableServiceShowsTheClientFailure) {
  RunTables tables;
  RecordingLoginView view;
  LoginRunner runner(tables, view, "http://127.0.0.1:1");
  runner.Start("u", "p");
  ASSERT_TRUE(view.WaitFor(1));
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_FALSE(view.errors[0].empty());
  EXPECT_TRUE(tables.sessionId.empty());
}

}  // namespace
}  // namespace kestrum
