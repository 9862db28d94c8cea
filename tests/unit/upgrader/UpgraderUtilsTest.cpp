#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>

#include "TestSupport.h"
#include "platform/LoopDispatcher.h"
#include "upgrader/HttpDownloader.h"
#include "upgrader/UpgraderUtils.h"

namespace kestrum::upgrader {
namespace {

// The local date-time of a universal one, as the parser must return it.
TDateTime LocalOf(int year, int month, int day, int hour, int minute, int second) {
  tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  const time_t t = timegm(&utc);
  tm local{};
  localtime_r(&t, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec);
}

TEST(ParseHTTPDate, Forms) {
  const TDateTime noon94 = LocalOf(1994, 11, 6, 8, 49, 37);
  const struct {
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", noon94},
      {"Sunday, 06-Nov-94 08:49:37 GMT", noon94},
      {"Sun Nov  6 08:49:37 1994", noon94},
      {"  Sun, 06 Nov 1994 08:49:37 GMT  ", noon94},
      {"Sun, 06 Nov 1994 08:49:37 +0100", LocalOf(1994, 11, 6, 7, 49, 37)},
      {"Sun, 06 Nov 1994 08:49:37 -0230", LocalOf(1994, 11, 6, 11, 19, 37)},
      {"Sun, 06 Nov 1994 08:49:37 +01x0", noon94},  // an unreadable offset is 0
      {"06 Nov 1994 08:49", LocalOf(1994, 11, 6, 8, 49, 0)},
      {"Thu, 01-Jan-70 00:00:00 GMT", LocalOf(2070, 1, 1, 0, 0, 0)},  // below 80: this century
      {"Nov 6 1994", LocalOf(1994, 11, 6, 0, 0, 0)},
      {"xx Nov 1994 08:49:37 GMT", LocalOf(1994, 11, 1, 8, 49, 37)},  // a day that is no number is 1
      {"", 0},
      {"Sun,", 0},
      {"06 Foo 1994 08:49:37 GMT", 0},
      {"06 Nov nineteen", 0},
      {"31 Feb 1994 08:49:37 GMT", 0},
      {"06 Nov 1994 25:00:00 GMT", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseHTTPDate(c.text), c.expected) << c.text;
}

// Points the user's folders at a temporary home for one test.
class UserFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::filesystem::create_directories(dir / "config");
    test::WriteFile(dir / "config" / "user-dirs.dirs",
                    "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("TMPDIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved)
      value ? (void)::setenv(name.c_str(), value->c_str(), 1) : (void)::unsetenv(name.c_str());
  }
  test::TempDir dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(UserFolders, PathMacros) {
  const std::string home = dir.path().string() + "/";
  const struct {
    const char* text;
    bool absolute;
    std::string expected;
  } cases[] = {
      {"%desktop%a.txt", false, home + "Schreibtisch/a.txt"},
      {"%APPDATA%/Kestrum/x.dat", false, home + "data/Kestrum/x.dat"},
      {"%AppData%\\Kestrum/x.dat", false, home + "data/Kestrum/x.dat"},
      {"%mydocuments%", false, home + "Documents/"},
      {"%temp%u.tmp", false, home + "u.tmp"},
      {"%current%u.exe", false, AppFolder() + "u.exe"},
      {"%programfiles%k", false, "/opt/k"},
      {"%temp%a %TEMP%b", false, home + "a " + home + "b"},
      {"%unknown%x", false, "%unknown%x"},
      {"file.txt", true, AppFolder() + "file.txt"},
      {"/abs/file.txt", true, "/abs/file.txt"},
      {"ab", true, "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPathMacros(c.text, c.absolute), c.expected) << c.text;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(SpecialFolder(i).back(), '/') << i;
  EXPECT_EQ(SpecialFolder(12), "");
  EXPECT_EQ(TempFolder(), home);
  ::setenv("TMPDIR", (dir / "missing").c_str(), 1);
  EXPECT_EQ(TempFolder(), AppFolder());
}

// Whatever an entry says, the file lands below its folder or nowhere.
TEST_F(UserFolders, FileEntryTargetsStayInTheirFolder) {
  const std::string home = dir.path().string() + "/";
  const std::string app = home + "app/";
  std::filesystem::create_directories(dir / "app");
  std::filesystem::create_directories(dir / "outside");
  std::filesystem::create_directory_symlink(dir / "outside", dir / "app" / "link");
  std::filesystem::create_symlink(dir / "outside" / "f", dir / "app" / "out.txt");
  const struct {
    const char* local;
    std::string path;     // "" when refused
    const char* refusal;  // part of the reason
  } cases[] = {
      {"a.txt", app + "a.txt", ""},
      {"./sub//a.txt", app + "sub/a.txt", ""},
      {"sub\\deep\\f.bin", app + "sub/deep/f.bin", ""},
      {"%appdata%\\sub\\f", home + "data/sub/f", ""},
      {"%CURRENT%a.txt", app + "a.txt", ""},
      {"%temp%x", home + "x", ""},
      {"..x/y..", app + "..x/y..", ""},
      {"..", "", "\"..\""},
      {"../x", "", "\"..\""},
      {"sub/../../x", "", "\"..\""},
      {"sub\\..\\x", "", "\"..\""},
      {"%current%../x", "", "\"..\""},
      {"%temp%../x", "", "\"..\""},
      {"%appdata%sub/../../x", "", "\"..\""},
      {"/etc/passwd", "", "absolute"},
      {"\\etc\\passwd", "", "absolute"},
      {"C:\\Windows\\x.dll", "", "drive"},
      {"c:x", "", "drive"},
      {"sub/%temp%x", "", "macro"},
      {"%current%%temp%x", "", "macro"},
      {"link/x", "", "link"},
      {"link\\x", "", "link"},
      {"out.txt", "", "link"},
      {"", "", "no file"},
      {"%temp%", "", "no file"},
      {"sub/.", app + "sub", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local);
    const LocalTarget target = ResolveLocalPath(c.local, app);
    EXPECT_EQ(target.path, c.path);
    if (c.path.empty()) {
      EXPECT_NE(target.refusal.find(c.refusal), std::string::npos) << target.refusal;
    } else {
      EXPECT_EQ(target.refusal, "");
    }
  }
}

TEST(Urls, SplitAndLastElement) {
  const struct {
    const char* url;
    bool ok;
    const char *scheme, *host;
    int port;
    const char *user, *password, *path, *extra;
  } cases[] = {
      {"example.com/update/info.txt?v=2", true, "http", "example.com", 80, "", "", "/update/info.txt", "?v=2"},
      {"https://u:p%40ss@h.example:8443/a%20b/", true, "https", "h.example", 8443, "u", "p@ss", "/a b/", ""},
      {"file:///tmp/x.bin", true, "file", "", 0, "", "", "/tmp/x.bin", ""},
      {"http://[::1", false, "", "", 0, "", "", "", ""},
      {"http://h/a b", false, "", "", 0, "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const UrlParts p = SplitURL(c.url);
    EXPECT_EQ(p.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(p.scheme, c.scheme);
    EXPECT_EQ(p.host, c.host);
    if (c.port) {
      EXPECT_EQ(p.port, c.port);
    }
    EXPECT_EQ(p.user, c.user);
    EXPECT_EQ(p.password, c.password);
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.extra, c.extra);
  }
  EXPECT_FALSE(SplitURL("http://" + std::string(300, 'h') + "/").ok);

  const std::pair<const char*, const char*> last[] = {
      {"http://h/dir/file.zip", "file.zip"},
      {"dir\\sub\\a.txt", "a.txt"},
      {"c:name", "name"},
      {"http://h/dir/", ""},
      {"plain", "plain"},
  };
  for (const auto& [url, expected] : last) EXPECT_EQ(LastURLElement(url), expected) << url;
}

TEST(TauStringList, AddNamesValuesAndSave) {
  TauStringList list;
  list.MaxCount = 2;
  for (const char* entry : {"a=1", "b=2", "c=3"}) list.Add(entry);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "b=2");
  EXPECT_EQ(list[1], "c=3");

  TauStringList none;
  none.MaxCount = 0;
  EXPECT_EQ(none.Add("x"), -1);
  EXPECT_EQ(none.Count(), 0);

  TauStringList pairs;
  pairs.Add("http://h/a.txt=%appdata%/a=b.txt");
  pairs.Add("plain");
  EXPECT_EQ(pairs.Name(0), "http://h/a.txt");
  EXPECT_EQ(pairs.Value(0), "%appdata%/a=b.txt");
  pairs.LastSeparator = true;
  EXPECT_EQ(pairs.Value(0), "b.txt");
  EXPECT_EQ(pairs.Name(1), "plain");
  EXPECT_EQ(pairs.Value(1), "");
  pairs.SetValue(1, "ignored");
  EXPECT_EQ(pairs[1], "plain");
  pairs.SetValue(0, "c");
  EXPECT_EQ(pairs[0], "http://h/a.txt=%appdata%/a=c");

  TauStringList sorted;
  sorted.Sorted = true;
  sorted.Add("b");
  sorted.Add("a");
  EXPECT_EQ(sorted.Add("a"), 0);
  EXPECT_EQ(sorted.Count(), 2);
  sorted.DuplicateMode = TauStringList::Duplicates::dupError;
  EXPECT_THROW(sorted.Add("b"), std::runtime_error);

  test::TempDir dir;
  TauStringList save;
  for (const char* entry : {"nosep", "empty=", "n=v"}) save.Add(entry);
  ASSERT_TRUE(save.SaveValues((dir / "v.txt").string()));
  EXPECT_EQ(test::ReadFile(dir / "v.txt"), "v\r\n");
  TauStringList noValues;
  noValues.Add("empty=");
  ASSERT_TRUE(noValues.SaveValues((dir / "none.txt").string()));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.txt"));
}

TEST(Files, AttributesTimesSizesAndFolders) {
  test::TempDir dir;
  const std::string file = (dir / "a" / "b" / "f.bin").string();
  CreateDirectories(file);
  EXPECT_TRUE(DirectoryExists((dir / "a" / "b").string()));
  test::WriteFile(file, "12345");
  EXPECT_EQ(FileSize(file), 5);
  EXPECT_EQ(FileSize((dir / "missing").string()), -1);

  ASSERT_TRUE(SetFileAttributes(file, atrArchive | atrReadOnly));
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_FALSE(st.st_mode & S_IWUSR);
  EXPECT_TRUE(GetFileAttributes(file) & atrReadOnly);
  // The download stream reopens a read-only file for writing.
  EXPECT_NO_THROW(TauFileStream(file, false, true));
  EXPECT_THROW(TauFileStream((dir / "no" / "such" / "dir").string(), true, false), TauFileCreateError);
  ASSERT_TRUE(SetFileAttributes(file, atrArchive));
  EXPECT_FALSE(GetFileAttributes(file) & atrReadOnly);

  const TDateTime when = EncodeDateTime(2020, 2, 29, 13, 14, 15);
  ASSERT_TRUE(SetFileTimes(file, -1, -1, when));
  EXPECT_DOUBLE_EQ(FileWriteTime(file), when);
  EXPECT_FALSE(SetFileTimes((dir / "missing").string(), -1, -1, when));

  std::ostringstream out;
  EXPECT_TRUE(WriteResource("blob", &out));
  EXPECT_EQ(out.str(), "blob");
  EXPECT_FALSE(WriteResource("", &out));
  EXPECT_FALSE(WriteResource("blob", nullptr));
}

TEST(OnlineTest, NeedsAnInterfaceBeyondLoopbackAndLinkLocal) {
  using I = NetInterface;
  const struct {
    std::vector<NetInterface> interfaces;
    bool online;
  } cases[] = {
      {{}, false},
      {{I{"lo", true, true, "127.0.0.1"}, I{"lo", true, true, "::1"}}, false},
      {{I{"eth0", false, false, "192.168.1.5"}}, false},
      {{I{"eth0", true, false, "169.254.3.4"}, I{"eth0", true, false, "fe80::1"}}, false},
      {{I{"eth0", true, false, ""}}, false},
      {{I{"lo", true, true, "127.0.0.1"}, I{"wlan0", true, false, "10.0.0.7"}}, true},
      {{I{"eth0", true, false, "2001:db8::5"}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOnline(c.interfaces), c.online);
}

TEST(LoginInfo, StoredFormRoundTripsAndRejectsDamage) {
  TauLoginComponent login;
  login.HTTPUsername = "ab";
  login.HTTPPassword = "c";
  const std::string stored = login.LInfo();
  const unsigned char mask = 4 ^ TauLoginComponent::kInfoKey;
  const std::string expected = {4, static_cast<char>(2 ^ mask), static_cast<char>('a' ^ mask),
                                static_cast<char>('b' ^ mask), static_cast<char>('c' ^ mask)};
  EXPECT_EQ(stored, expected);

  TauLoginComponent read;
  ASSERT_TRUE(read.SetLInfo(stored));
  EXPECT_EQ(read.HTTPUsername, "ab");
  EXPECT_EQ(read.HTTPPassword, "c");
  EXPECT_FALSE(read.SetLInfo(stored.substr(0, 3)));
  EXPECT_FALSE(read.SetLInfo(std::string(1, '\x02') + static_cast<char>(9 ^ (2 ^ TauLoginComponent::kInfoKey)) + "x"));
  EXPECT_EQ(TauLoginComponent{}.LInfo(), "");
  login.HTTPPassword = std::string(300, 'p');
  EXPECT_EQ(login.LInfo(), "");  // too long for its length byte
}

TEST(UiWait, EventEndsTheWaitAndTimeoutEndsItToo) {
  platform::LoopDispatcher ui;
  std::shared_ptr<TauEvent> slot;
  bool set = false;
  ui.RunAndWait([&] {
    ui.Post([&] { SetEvent(slot); });
    set = WaitForEvent(ui, slot, std::chrono::milliseconds(0));
  });
  EXPECT_TRUE(set);
  EXPECT_EQ(slot, nullptr);
  ui.RunAndWait([&] { set = WaitForEvent(ui, slot, std::chrono::milliseconds(20)); });
  EXPECT_FALSE(set);
  SetEvent(slot);  // an empty slot: nothing happens
}

}  // namespace
}  // namespace kestrum::upgrader
