// The registry settings of the Windows program; runs under Wine in CI.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "TestSupport.h"
#include "platform/RegistrySettings.h"
#include "platform/SettingsStore.h"

namespace kestrum::platform {
namespace {

// A key of its own per test, removed from both hives afterwards.
class RegistryKey {
 public:
  // A random number names the key, so repeated or parallel runs do not meet each other's values.
  RegistryKey() : path_("software\\kestrum-test\\" + std::to_string(std::random_device{}())) {}
  // Deletes every place a test may have written: both hives, the machine's 32-bit view, and both
  // VirtualStore copies.
  ~RegistryKey() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide().c_str());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, Wide().c_str());
    HKEY machine32 = nullptr;
    // substr(9) drops the leading nine characters "software\", because the key is opened relative
    // to the software key in the 32-bit view.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &machine32) ==
        ERROR_SUCCESS) {
      ::RegDeleteTreeW(machine32, Wide().substr(9).c_str());
      ::RegCloseKey(machine32);
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, VirtualStore(false).c_str());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, VirtualStore(true).c_str());
  }
  // Where Windows puts a program's writes to the machine's key when it
  // virtualizes them (a 32-bit program's in their own place).
  std::wstring VirtualStore(bool of32Bit) const {
    // For a path of software\kestrum-test\42, a 32-bit program's copy lies at
    // Software\Classes\VirtualStore\MACHINE\SOFTWARE\WOW6432Node\kestrum-test\42.
    return std::wstring(L"Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\") + (of32Bit ? L"WOW6432Node\\" : L"") +
           Wide().substr(9);
  }
  const std::string& path() const { return path_; }
  // Widens byte by byte, which works only because the path is plain ASCII.
  std::wstring Wide() const { return std::wstring(path_.begin(), path_.end()); }

 private:
  std::string path_;
};

TEST(RegistrySettings, WritesAndReadsGbkTextUnderTheCurrentUser) {
  const RegistryKey key;
  // A missing value reads as the empty string, not as an error.
  EXPECT_EQ(ReadRegistrySetting(key.path(), "username"), "");
  const std::string seller = "\xB5\xEA\xD6\xF7";  // 店主 in GBK
  WriteRegistrySetting(key.path(), "username", seller);
  EXPECT_EQ(ReadRegistrySetting(key.path(), "username"), seller);
  // Reading the raw value shows the GBK text was stored as REG_SZ wide-character text, not as raw
  // bytes.
  wchar_t stored[16];
  DWORD size = sizeof stored;
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, key.Wide().c_str(), L"username", RRF_RT_REG_SZ, nullptr, stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(stored), L"\u5E97\u4E3B");
  HKEY machine = nullptr;
  // Writes go only to the current user; the machine's key is never created.
  EXPECT_NE(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.Wide().c_str(), 0, KEY_READ, &machine), ERROR_SUCCESS);
}

TEST(RegistrySettings, TakesOverWhatAnEarlierVersionLeftForTheMachineOnce) {
  const RegistryKey key;
  // sizeof of a wide literal includes its terminating null, which a REG_SZ size must count.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.Wide().c_str(), L"username", REG_SZ, L"old", sizeof L"old"),
            ERROR_SUCCESS);
  // With nothing under the user, the value left under the machine is read.
  EXPECT_EQ(ReadRegistrySetting(key.path(), "username"), "old");
  WriteRegistrySetting(key.path(), "username", "new");
  EXPECT_EQ(ReadRegistrySetting(key.path(), "username"), "new");
  // The machine's value stays as it was, and is not read again.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.Wide().c_str(), L"password", REG_SZ, L"later", sizeof L"later"),
            ERROR_SUCCESS);
  // Once the user's key has been written, the machine is no longer consulted, so a value added
  // there later reads as empty.
  EXPECT_EQ(ReadRegistrySetting(key.path(), "password"), "");
}

// What an earlier 32-bit build left: in the machine's 32-bit view, or in the
// user's VirtualStore where Windows redirected its writes, which then hide
// the machine's values of the same name.
TEST(RegistrySettings, TakesOverWhatAnEarlier32BitBuildLeft) {
  // Writes one text value through the given registry view, for example KEY_WOW64_32KEY for the
  // 32-bit one.
  const auto set = [](HKEY hive, const std::wstring& path, REGSAM view, const wchar_t* name, const wchar_t* value) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(hive, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                     static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  };
  struct Case {
    const char* name;
    std::function<void(const RegistryKey&)> leave;
    const char* username;
    const char* password;
  };
  // In the last case, the VirtualStore username hides the machine's one. The password exists only
  // under the machine and still comes through, so the two places merge value by value.
  const Case cases[] = {
      {"the machine's 32-bit view",
       [&](const RegistryKey& k) { set(HKEY_LOCAL_MACHINE, k.Wide(), KEY_WOW64_32KEY, L"username", L"seller32"); },
       "seller32", ""},
      {"a 32-bit build's VirtualStore",
       [&](const RegistryKey& k) { set(HKEY_CURRENT_USER, k.VirtualStore(true), 0, L"username", L"virtual32"); },
       "virtual32", ""},
      {"a VirtualStore of the machine's own view",
       [&](const RegistryKey& k) { set(HKEY_CURRENT_USER, k.VirtualStore(false), 0, L"username", L"virtual"); },
       "virtual", ""},
      {"the VirtualStore over the machine's values",
       [&](const RegistryKey& k) {
         set(HKEY_LOCAL_MACHINE, k.Wide(), KEY_WOW64_32KEY, L"username", L"machine");
         set(HKEY_LOCAL_MACHINE, k.Wide(), KEY_WOW64_32KEY, L"password", L"kept");
         set(HKEY_CURRENT_USER, k.VirtualStore(true), 0, L"username", L"seen");
       },
       "seen", "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh key for each case, so what one case leaves cannot leak into the next.
    const RegistryKey key;
    c.leave(key);
    EXPECT_EQ(ReadRegistrySetting(key.path(), "username"), c.username);
    EXPECT_EQ(ReadRegistrySetting(key.path(), "password"), c.password);
  }
}

TEST(RegistrySettings, ValueThatIsNoTextIsAnError) {
  const RegistryKey key;
  const DWORD number = 3;
  // A DWORD stored under a setting's name must raise SettingsError naming that value, rather than
  // read as empty.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, key.Wide().c_str(), L"jobs", REG_DWORD, &number, sizeof number),
            ERROR_SUCCESS);
  try {
    ReadRegistrySetting(key.path(), "jobs");
    FAIL() << "no error";
  } catch (const SettingsError& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid data type for 'jobs'"), std::string::npos) << e.what();
  }
}

TEST(RegistrySettings, TheProgramsOwnStoreIsTheRegistryAnyOtherFileAFile) {
  const RegistryKey key;
  // Only the default path is backed by the registry; the test records whether that file already
  // existed, to check later that no file was made.
  const auto defaultFile = SettingsStore::DefaultPath();
  const bool fileWasThere = std::filesystem::exists(defaultFile);
  const SettingsStore own(defaultFile);
  own.WriteSetting(key.path(), "username", "seller");
  wchar_t stored[16];
  DWORD size = sizeof stored;
  EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, key.Wide().c_str(), L"username", RRF_RT_REG_SZ, nullptr, stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(own.ReadSetting(key.path(), "username"), "seller");
  EXPECT_EQ(std::filesystem::exists(defaultFile), fileWasThere);
  // What an earlier version left for the machine reaches the program too.
  const RegistryKey other;
  // Values left under the machine reach the store too, just as they reach ReadRegistrySetting.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, other.Wide().c_str(), L"remember", REG_SZ, L"1", sizeof L"1"),
            ERROR_SUCCESS);
  EXPECT_EQ(own.ReadSetting(other.path(), "remember"), "1");

  const test::TempDir dir;
  // Any other path gives a file-backed store, which writes a real file and keeps its values apart
  // from the registry's.
  const SettingsStore file(dir / "kestrummove.conf");
  file.WriteSetting(key.path(), "password", "secret");
  EXPECT_TRUE(std::filesystem::exists(dir / "kestrummove.conf"));
  EXPECT_EQ(file.ReadSetting(key.path(), "password"), "secret");
  // The registry-backed store does not see the file store's value, even under the same key and
  // name.
  EXPECT_EQ(own.ReadSetting(key.path(), "password"), "");
}

}  // namespace
}  // namespace kestrum::platform
