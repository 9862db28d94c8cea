/*
 * Tests how login replies become session state and on-screen outcomes, both by calling
 * LoginCallback directly and through LoginRunner's threads. RecordingLoginView collects each error
 * and completion under a mutex, because runner threads report into it, and WaitFor lets the test
 * block until enough outcomes have come. Deliver repeats the login thread's second call, so each
 * reply ends in exactly one outcome. The runner tests use a held service, so later Start or
 * CancelPending calls land while the first login is still pending.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "HeldLoginService.h"
#include "TestSupport.h"
#include "moving/Login.h"
#include "platform/TextCodec.h"

namespace kestrum {
namespace {

using test::G;

class RecordingLoginView : public LoginView {
 public:
  // Called from a login thread, so each outcome is recorded under the lock and waiters are woken.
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
    // Counts errors and completions together, so any mix of n outcomes ends the wait; after ten
    // seconds it returns false and the caller's ASSERT fails instead of hanging.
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
  // A false return leaves the reader's message in failure, and the second call passes it on as a
  // login failure.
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

// Only the answer of the login started last counts; a cancelled one changes
// nothing and says nothing.
TEST(LoginRunner, OnlyTheLastLoginCounts) {
  struct Case {
    const char* name;
    bool second;  // a second login is started after the first
    bool cancel;  // the pending logins are cancelled
    std::string session;
    size_t done;
  };
  const Case cases[] = {
      {"one login", false, false, "S1", 1},
      {"a second press replaces the first", true, false, "S2", 1},
      {"cancelled while in flight", false, true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::HeldLoginService service;
    RunTables tables;
    RecordingLoginView view;
    {
      // The runner lives only inside this block, so it is gone before the expectations below read
      // tables and view.
      LoginRunner runner(tables, view, service.Url());
      runner.Start("first", "p");
      if (c.second) runner.Start("second", "p");
      if (c.cancel) runner.CancelPending();
      // Until now the held service has answered nothing, so both Start calls and the cancel
      // happened while the first login was still in flight.
      service.Release();
      if (c.done > 0) {
        ASSERT_TRUE(view.WaitFor(c.done));
      }
      // Gives a superseded or cancelled answer time to arrive, so a wrongly applied one would
      // raise done or set the session.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let a stale answer arrive, if any came
    }
    EXPECT_EQ(view.done, c.done);
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(tables.sessionId, c.session);
    EXPECT_EQ(tables.websiteList.size(), c.done);
  }
}

TEST(LoginRunner, UnreachableServiceShowsTheClientFailure) {
  RunTables tables;
  RecordingLoginView view;
  // Nothing is expected to listen on port 1, so the connection is refused.
  LoginRunner runner(tables, view, "http://127.0.0.1:1");
  runner.Start("u", "p");
  ASSERT_TRUE(view.WaitFor(1));
  ASSERT_EQ(view.errors.size(), 1u);
  // In the seller's words, then libcurl's.
  const std::string told = text::Utf8FromGbk(view.errors[0]);
  // rfind from position 0 finds the text only at the very start, so this checks that the message
  // begins with the seller's words.
  EXPECT_EQ(told.rfind("无法连接到服务器，对方拒绝了连接。详细信息：", 0), 0u) << told;
  EXPECT_NE(told.find("127.0.0.1"), std::string::npos) << told;
  EXPECT_TRUE(tables.sessionId.empty());
}

}  // namespace
}  // namespace kestrum
