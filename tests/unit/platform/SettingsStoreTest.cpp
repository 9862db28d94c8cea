#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "platform/SettingsStore.h"

namespace kestrum::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kKey = "software\\kestrum\\kestrummove";

unsigned Mode(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(SettingsStore, FileIsPrivateAndHoldsTheSideKey) {
  TempDir dir;
  const SettingsStore store(dir / "config/kestrum/kestrummove.conf");
  EXPECT_EQ(store.ReadSetting(kKey, "username"), "");  // a read alone creates the side key
  EXPECT_EQ(Mode(dir / "config"), 0700u);
  EXPECT_EQ(Mode(dir / "config/kestrum"), 0700u);
  EXPECT_EQ(Mode(store.path()), 0600u);

  store.WriteSetting(kKey, "username", "seller");
  EXPECT_EQ(Mode(store.path()), 0600u);
  const auto doc = nlohmann::json::parse(ReadFile(store.path()));
  EXPECT_EQ(doc.at("HKEY_CURRENT_USER\\MyApp"), nlohmann::json::object());
  EXPECT_EQ(doc.at("HKEY_LOCAL_MACHINE\\software\\kestrum\\kestrummove").at("username"), "seller");

  // A file someone made readable to others becomes private again on the next write.
  fs::permissions(store.path(), fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
  store.WriteSetting(kKey, "username", "seller");
  EXPECT_EQ(Mode(store.path()), 0600u);
}

TEST(SettingsStore, StoreThatCannotBeWrittenBehavesAsAMissingKey) {
  TempDir dir;
  // A file where the folder should be: nothing can be created below it.
  WriteFile(dir / "blocked", "");
  const SettingsStore blocked(dir / "blocked/kestrummove.conf");
  EXPECT_EQ(blocked.ReadSetting(kKey, "username"), "");
  try {
    blocked.WriteSetting(kKey, "username", "x");
    ADD_FAILURE() << "no error";
  } catch (const SettingsError& e) {
    EXPECT_STREQ(e.what(), "Failed to create key software\\kestrum\\kestrummove");
  }
}

TEST(SettingsStore, ReadOnlyFileReadsAsAMissingKeyAndIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  TempDir dir;
  const SettingsStore readOnly(dir / "ro.conf");
  readOnly.WriteSetting(kKey, "username", "kept");
  fs::permissions(readOnly.path(), fs::perms::owner_read);
  EXPECT_EQ(readOnly.ReadSetting(kKey, "username"), "");
  EXPECT_THROW(readOnly.WriteSetting(kKey, "username", "x"), SettingsError);
  fs::permissions(readOnly.path(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readOnly.ReadSetting(kKey, "username"), "kept");
}

TEST(SettingsStore, DefaultPathFollowsTheConfigFolder) {
  struct Case {
    std::optional<std::string> xdg, home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/conf", "/home/s", "/x/conf/kestrum/kestrummove.conf"},
      {std::nullopt, "/home/s", "/home/s/.config/kestrum/kestrummove.conf"},
      {"", "/home/s", "/home/s/.config/kestrum/kestrummove.conf"},
      {"relative/conf", "/home/s", "/home/s/.config/kestrum/kestrummove.conf"},
  };
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto set = [](const char* name, const std::optional<std::string>& v) {
    if (v)
      ::setenv(name, v->c_str(), 1);
    else
      ::unsetenv(name);
  };
  const auto oldXdg = saved("XDG_CONFIG_HOME"), oldHome = saved("HOME");
  for (const auto& c : cases) {
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(SettingsStore::DefaultPath(), fs::path(c.expected)) << c.xdg.value_or("(unset)");
  }
  set("XDG_CONFIG_HOME", oldXdg);
  set("HOME", oldHome);
}

}  // namespace
}  // namespace kestrum::platform
