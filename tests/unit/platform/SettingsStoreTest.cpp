/*
 * Checks a settings store that keeps JSON at a given path. Its folders are created 0700 and the
 * file 0600, and each write leaves one compact JSON line. Anything odd in the file's place (a
 * link, a pipe, a folder, damaged or oversized content) raises a SettingsError that names the
 * quoted path and the reason, and the store never follows or overwrites it. Damaged content is
 * renamed aside with a "kestrummove.conf.damaged-" prefix so the next write starts afresh. Each
 * case works in its own TempDir, and the last test swaps XDG_CONFIG_HOME and HOME and then
 * restores them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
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

// Returns the permission bits of p, including setuid, setgid and sticky; the 07777 mask drops the
// file-type bits, so 0600 and 0700 compare as exact values.
unsigned Mode(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(SettingsStore, FileIsPrivateAndHoldsTheSideKey) {
  TempDir dir;
  const SettingsStore store(dir / "config/kestrum/kestrummove.conf");
  EXPECT_EQ(store.ReadSetting(kKey, "username"), "");  // a read alone creates the side key
  // Both new folders are owner-only and the file 0600, even though only a read has happened.
  EXPECT_EQ(Mode(dir / "config"), 0700u);
  EXPECT_EQ(Mode(dir / "config/kestrum"), 0700u);
  EXPECT_EQ(Mode(store.path()), 0600u);

  store.WriteSetting(kKey, "username", "seller");
  EXPECT_EQ(Mode(store.path()), 0600u);
  // One line: a store never grows with indentation.
  const std::string text = ReadFile(store.path());
  // find returns size()-1 only when the first newline is the last character, so this proves the
  // file is a single line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_EQ(text.find(' '), std::string::npos) << text;
  const auto doc = nlohmann::json::parse(text);
  // Both keys sit at the top level as full paths; the side key is still an empty object after a
  // write to the other key.
  EXPECT_EQ(doc.at("HKEY_CURRENT_USER\\MyApp"), nlohmann::json::object());
  EXPECT_EQ(doc.at("HKEY_LOCAL_MACHINE\\software\\kestrum\\kestrummove").at("username"), "seller");
  // Brackets and quotes inside a text are no nesting.
  const std::string brackets = std::string(100, '[') + "\"" + std::string(100, '{');
  // 100 '[' then a quote then 100 '{': a reader that counted brackets inside strings would see 200
  // levels here, yet the value must come back byte for byte.
  store.WriteSetting(kKey, "password", brackets);
  EXPECT_EQ(store.ReadSetting(kKey, "password"), brackets);

  // A file someone made readable to others becomes private again on the next write.
  fs::permissions(store.path(), fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
  // Writing the same value still rewrites the file, which removes the group and others read bits
  // added just before.
  store.WriteSetting(kKey, "username", "seller");
  EXPECT_EQ(Mode(store.path()), 0600u);
}

TEST(SettingsStore, StoreThatCannotBeWrittenBehavesAsAMissingKey) {
  TempDir dir;
  // A file where the folder should be: nothing can be created below it.
  WriteFile(dir / "blocked", "");
  // dir/blocked is a regular file, so no folder can be made for dir/blocked/kestrummove.conf and
  // the system reports "Not a directory".
  const SettingsStore blocked(dir / "blocked/kestrummove.conf");
  // A read of a store that cannot be created answers empty instead of throwing.
  EXPECT_EQ(blocked.ReadSetting(kKey, "username"), "");
  try {
    blocked.WriteSetting(kKey, "username", "x");
    ADD_FAILURE() << "no error";
  } catch (const SettingsError& e) {
    // The message names the key, then the quoted path and the system's error text in parentheses.
    EXPECT_EQ(e.what(), "Failed to create key software\\kestrum\\kestrummove (\"" + blocked.path().string() +
                            "\": Not a directory)");
  }
}

TEST(SettingsStore, ReadOnlyFileReadsAsAMissingKeyAndIsNotReplaced) {
  // Root ignores permission bits, so the write would succeed and the case would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  TempDir dir;
  const SettingsStore readOnly(dir / "ro.conf");
  readOnly.WriteSetting(kKey, "username", "kept");
  // With owner read only, a read still reports empty and a write throws; the read after write
  // access returns shows the old value survived both.
  fs::permissions(readOnly.path(), fs::perms::owner_read);
  EXPECT_EQ(readOnly.ReadSetting(kKey, "username"), "");
  EXPECT_THROW(readOnly.WriteSetting(kKey, "username", "x"), SettingsError);
  fs::permissions(readOnly.path(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readOnly.ReadSetting(kKey, "username"), "kept");
}

// Wraps inner in depth brackets on each side, e.g. Nested(2) is "[[1]]".
std::string Nested(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// What may lie in the settings file's place. Nothing is followed, waited for
// or overwritten: a damaged file is renamed beside itself (and the store
// starts afresh), anything else stays as it is; every error names the file
// and the reason.
TEST(SettingsStore, FileInItsPlaceIsNeverFollowedWaitedForOrOverwritten) {
  enum class Op { Read, Write };
  // make builds whatever lies at the file path (and possibly at elsewhere); keptAside is true when
  // the content counts as damaged and must be renamed aside, false when the entry must stay
  // untouched.
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& elsewhere)> make;
    Op op;
    const char* reason;
    bool keptAside;
  };
  // The store's own top-level key as written in the file, JSON-escaped, so deep nesting can be
  // planted inside the store's object.
  const std::string key = R"("HKEY_LOCAL_MACHINE\\software\\kestrum\\kestrummove")";
  // Makes a make function that writes fixed text at the file path and ignores elsewhere.
  const auto write = [](const std::string& text) {
    return [text](const fs::path& file, const fs::path&) { WriteFile(file, text); };
  };
  // Read and write each meet every kind of trouble; 2 << 20 is 2,097,152 bytes of spaces, rejected
  // for size alone.
  const std::vector<Case> cases = {
      {"nested 100,000 deep", write(Nested(100000)), Op::Read, "nests deeper than", true},
      {"nested 10,000 deep below our key", write("{" + key + R"(: {"x": )" + Nested(10000) + "}}"), Op::Write,
       "nests deeper than", true},
      {"not JSON, on a read", write("username=seller"), Op::Read, "is not a settings file", true},
      {"not JSON, on a write", write("{\"cut off"), Op::Write, "is not a settings file", true},
      {"JSON but no object", write("[1, 2]"), Op::Write, "is not a settings file", true},
      {"far too large", write(std::string(2 << 20, ' ')), Op::Read, "larger than", true},
      {"a pipe, on a read", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0600); }, Op::Read,
       "is not a regular file", false},
      {"a pipe, on a write", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0600); }, Op::Write,
       "is not a regular file", false},
      {"a folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }, Op::Read,
       "is not a regular file", false},
      {"a link to a store elsewhere, on a read",
       [&](const fs::path& f, const fs::path& other) {
         // The target is itself a valid store holding "elsewhere", so a read that followed the
         // link would succeed instead of throwing.
         WriteFile(other, "{" + key + R"(: {"username": "elsewhere"}})");
         fs::create_symlink(other, f);
       },
       Op::Read, "is a symbolic link", false},
      {"a link to another file, on a write",
       [](const fs::path& f, const fs::path& other) {
         WriteFile(other, "the user's own file");
         fs::create_symlink(other, f);
       },
       Op::Write, "is a symbolic link", false},
      {"a link to nowhere, on a write", [](const fs::path& f, const fs::path& other) { fs::create_symlink(other, f); },
       Op::Write, "is a symbolic link", false},
  };
  // A fresh TempDir per case keeps aside files from one case out of the next case's count.
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir / "kestrummove.conf", elsewhere = dir / "elsewhere";
    c.make(file, elsewhere);
    // Snapshot of an entry: its own type, without following links, plus its content when it
    // resolves to a regular file.
    const auto before = [&](const fs::path& p) {
      std::error_code ec;
      return std::make_pair(fs::symlink_status(p, ec).type(), fs::is_regular_file(p, ec) ? ReadFile(p) : "");
    };
    // Taken before the store is constructed, so anything the constructor did would also show as a
    // change.
    const auto fileBefore = before(file), elsewhereBefore = before(elsewhere);
    const SettingsStore store(file);
    try {
      if (c.op == Op::Read)
        store.ReadSetting(kKey, "username");
      else
        store.WriteSetting(kKey, "username", "seller");
      // Every case must throw; getting here means the store accepted the entry.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const SettingsError& e) {
      const std::string what = e.what();
      // The path must appear in double quotes in the message.
      EXPECT_NE(what.find("\"" + file.string() + "\""), std::string::npos) << c.name << ": " << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << c.name << ": " << what;
    }
    // Whatever the case, the link target or other file beside the store is never changed.
    EXPECT_EQ(before(elsewhere), elsewhereBefore) << c.name;
    std::vector<fs::path> aside;
    // Files renamed aside keep the file name followed by ".damaged-" and a suffix; this collects
    // them from the case's folder.
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with("kestrummove.conf.damaged-")) aside.push_back(e.path());
    if (!c.keptAside) {
      // Untouched means the same type and content as before, with nothing renamed.
      EXPECT_EQ(before(file), fileBefore) << c.name;
      EXPECT_TRUE(aside.empty()) << c.name;
      continue;
    }
    // Exactly one rename per damaged file; ASSERT ends this case's checks if not.
    ASSERT_EQ(aside.size(), 1u) << c.name;
    EXPECT_EQ(ReadFile(aside[0]), fileBefore.second) << c.name << ": the damaged file was changed";
    // The store starts afresh beside it.
    store.WriteSetting(kKey, "username", "seller");
    EXPECT_EQ(store.ReadSetting(kKey, "username"), "seller") << c.name;
    EXPECT_EQ(ReadFile(aside[0]), fileBefore.second) << c.name;
  }
}

// An absolute XDG_CONFIG_HOME is used as it is; unset, empty or relative values fall back to
// HOME/.config.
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
  // Captures a variable's value, or nullopt when unset, so it can be restored exactly.
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  // nullopt unsets the variable rather than setting it empty, because empty and unset are separate
  // cases here.
  const auto set = [](const char* name, const std::optional<std::string>& v) {
    if (v)
      ::setenv(name, v->c_str(), 1);
    else
      ::unsetenv(name);
  };
  // Saved before the loop and restored after it, so later tests in the process see the original
  // environment; a failing EXPECT does not skip the restore.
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
