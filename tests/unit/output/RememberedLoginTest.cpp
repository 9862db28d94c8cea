/*
 * Checks the remembered-login and move-jobs settings, which are read through
 * platform::SettingsStore from a JSON file in a scratch folder. Each table case writes the file,
 * or leaves it absent, and builds a store on that path. It then compares the result of
 * ReadRememberedLogin or ReadMoveJobs with the expected fields, or with the text of the
 * SettingsError that must be thrown. WriteRememberedLogin is checked by reading back what it
 * stored. A damaged file is expected to be set aside under a '.damaged-' name that only the first
 * read reports.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestSupport.h"
#include "output/RememberedLogin.h"

namespace kestrum {
namespace {

using namespace test;

// A settings file as it lies on disk (UTF-8 JSON) and what the login page shows.
TEST(RememberedLogin, StoredValuesAndWhatTheLoginPageGets) {
  // An empty error means the read must succeed and match expected; otherwise the read must throw
  // and expected is not used.
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: first start, no file
    RememberedLogin expected;
    const char* error = "";
  };
  // The JSON escapes decode to single backslashes, so the object key is the registry-style path;
  // both this lower-case spelling and the mixed-case one in 'names ignore case' must be found.
  const std::string key = R"("HKEY_LOCAL_MACHINE\\software\\kestrum\\kestrummove")";
  const Case cases[] = {
      {"first start", std::nullopt, {"", "", false}},
      {"no settings key yet", R"({"HKEY_CURRENT_USER\\MyApp": {}})", {"", "", false}},
      {"remembered",
       "{" + key + R"(: {"username": "seller", "password": "p@ss", "rember": "1"}})",
       {"seller", "p@ss", true}},
      {"any text but 0 ticks", "{" + key + R"(: {"rember": "yes"}})", {"", "", true}},
      {"0 leaves it unticked, the name still filled in",
       "{" + key + R"(: {"username": "seller", "password": "x", "rember": "0"}})",
       {"seller", "x", false}},
      {"empty flag", "{" + key + R"(: {"rember": ""}})", {"", "", false}},
      {"Chinese name", "{" + key + R"(: {"username": "小店", "rember": "1"}})", {G("小店"), "", true}},
      {"text ends at its first NUL", "{" + key + R"(: {"password": "ab\u0000cd"}})", {"", "ab", false}},
      {"names ignore case",
       R"({"HKEY_LOCAL_MACHINE\\Software\\Kestrum\\KestrumMove": {"UserName": "s"}})",
       {"s", "", false}},
      {"a file that is not ours is kept aside", "not json", {}, "Failed to get data for 'username'"},
      {"a number for the password",
       "{" + key + R"(: {"username": "s", "password": 123456}})",
       {},
       "Invalid data type for 'password'"},
      {"a flag that is not text", "{" + key + R"(: {"rember": true}})", {}, "Invalid data type for 'rember'"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "kestrum/kestrummove.conf";
    if (c.file) {
      std::filesystem::create_directories(path.parent_path());
      WriteFile(path, *c.file);
    }
    const platform::SettingsStore store(path);
    try {
      const RememberedLogin got = ReadRememberedLogin(store);
      // Reaching here means nothing was thrown, which is right only for cases with no expected
      // error.
      EXPECT_EQ(c.error, std::string()) << c.name;
      EXPECT_EQ(got.username, c.expected.username) << c.name;
      EXPECT_EQ(got.password, c.expected.password) << c.name;
      EXPECT_EQ(got.remember, c.expected.remember) << c.name;
    } catch (const platform::SettingsError& e) {
      // The registry's text, then the file and the reason.
      const std::string what = e.what();
      // For example, the password case must give text beginning with Invalid data type for
      // 'password' followed by a space, an opening parenthesis and the quoted file path.
      EXPECT_TRUE(what.starts_with(std::string(c.error) + " (\"" + path.string() + "\"")) << c.name << ": " << what;
      // Guards the other direction: a throw in a case that expects success fails here.
      EXPECT_NE(c.error, std::string()) << c.name << ": " << what;
    }
  }
}

TEST(RememberedLogin, NextOnTheLoginPageWritesWhatTheNextStartShows) {
  TempDir dir;
  const platform::SettingsStore store(dir / "kestrum/kestrummove.conf");

  WriteRememberedLogin(store, {G("小店"), "secret", true});
  RememberedLogin got = ReadRememberedLogin(store);
  EXPECT_EQ(got.username, G("小店"));
  EXPECT_EQ(got.password, "secret");
  EXPECT_TRUE(got.remember);
  // The password lies there in clear.
  EXPECT_NE(ReadFile(store.path()).find("\"password\":\"secret\""), std::string::npos);

  // With remember false, the stored name and password are expected to be dropped, not just the
  // flag cleared: the read gives empty fields and no 'secret' remains anywhere in the file.
  WriteRememberedLogin(store, {"other", "other secret", false});
  got = ReadRememberedLogin(store);
  EXPECT_EQ(got.username, "");
  EXPECT_EQ(got.password, "");
  EXPECT_FALSE(got.remember);
  EXPECT_NE(ReadFile(store.path()).find("\"rember\":\"0\""), std::string::npos);
  EXPECT_EQ(ReadFile(store.path()).find("secret"), std::string::npos);
}

// A bad "jobs" value moves one item at a time rather than refusing to move.
TEST(RememberedLogin, JobsForTheMove) {
  const std::string key = R"("HKEY_LOCAL_MACHINE\\software\\kestrum\\kestrummove")";
  // Each pair is the file text (nullopt for no file) and the expected job count; 16 is kept, while
  // 17, 0, text with a trailing space, a JSON number and unparsable text all fall back to 1.
  const std::pair<std::optional<std::string>, int> cases[] = {
      {std::nullopt, 1},
      {"{" + key + R"(: {"jobs": "8"}})", 8},
      {"{" + key + R"(: {"jobs": "16"}})", 16},
      {"{" + key + R"(: {"jobs": "17"}})", 1},
      {"{" + key + R"(: {"jobs": "0"}})", 1},
      {"{" + key + R"(: {"jobs": "4 "}})", 1},
      {"{" + key + R"(: {"jobs": 4}})", 1},  // not text
      {"not json", 1},
  };
  for (const auto& [file, jobs] : cases) {
    TempDir dir;
    const auto path = dir / "kestrum/kestrummove.conf";
    if (file) {
      std::filesystem::create_directories(path.parent_path());
      WriteFile(path, *file);
    }
    EXPECT_EQ(ReadMoveJobs(platform::SettingsStore(path)), jobs) << file.value_or("no file");
  }
}

// A damaged settings file is kept aside; the move is told the copy's name
// once, and goes on one item at a time.
TEST(RememberedLogin, ADamagedSettingsFileIsNamedOnce) {
  TempDir dir;
  const auto path = dir / "kestrum/kestrummove.conf";
  std::filesystem::create_directories(path.parent_path());
  // The closing braces are missing, so the JSON cannot parse even though the jobs value inside it
  // is valid.
  WriteFile(path, "{\"HKEY_LOCAL_MACHINE\\software\\kestrum\\kestrummove\": {\"jobs\": \"8\"");  // cut short
  std::string copy;
  // The optional second argument receives the path of the set-aside copy, which must start with
  // the settings path plus '.damaged-' and must exist on disk.
  EXPECT_EQ(ReadMoveJobs(platform::SettingsStore(path), &copy), 1);
  EXPECT_TRUE(copy.starts_with(path.string() + ".damaged-")) << copy;
  EXPECT_TRUE(std::filesystem::exists(copy));
  std::string again;
  // On the second read the copy name stays empty, so a caller that reports it reports it only
  // once.
  EXPECT_EQ(ReadMoveJobs(platform::SettingsStore(path), &again), 1);
  EXPECT_EQ(again, "");
}

}  // namespace
}  // namespace kestrum
