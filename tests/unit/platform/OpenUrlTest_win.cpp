// The opener on Windows: a named opener gets the address as its one argument
// however it is quoted, and the desktop's handler is the shell's "open" of
// the address's scheme.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "platform/OpenUrl.h"

namespace kestrum::platform {
namespace {

const std::filesystem::path kProbe = test::PathOfUtf8(KESTRUM_ARGUMENTS_PROBE);

// Where the probe writes what it was given, for the life of the object.
class ProbeOutput {
 public:
  ProbeOutput() : file_(dir_ / "seen") { ::SetEnvironmentVariableW(L"KESTRUM_PROBE_ARGS", file_.wstring().c_str()); }
  ~ProbeOutput() { ::SetEnvironmentVariableW(L"KESTRUM_PROBE_ARGS", nullptr); }
  // "count|first argument", or "" when the probe did not run within 10 s.
  std::string Seen() const {
    for (int i = 0; i < 1000 && !std::filesystem::exists(file_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(file_) ? test::ReadFile(file_) : std::string();
  }

 private:
  test::TempDir dir_;
  std::filesystem::path file_;
};

TEST(OpenUrl, HandsTheAddressToTheOpenerAsOneArgument) {
  const struct {
    const char* what;
    std::string url;
  } cases[] = {
      {"what cmd.exe would act on", "http://photo.example/a b?x=1&y=%PATH%^|<>;`z`#001"},
      {"Chinese", "http://photo.example/店铺/宝贝 1.jpg"},
      {"a quote", "http://photo.example/a\"b"},
      {"backslashes before a quote", "http://photo.example/a\\\\\"b"},
      {"a backslash at the end", "file:///C:/图片 文件夹\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeOutput probe;
    ASSERT_TRUE(OpenUrl(c.url, test::Utf8Path(kProbe)));
    EXPECT_EQ(probe.Seen(), "1|" + c.url);
  }
  test::TempDir dir;
  EXPECT_FALSE(OpenUrl("http://photo.example/", test::Utf8Path(dir / "no-such-opener.exe")));
  EXPECT_FALSE(OpenUrl("http://photo.example/", "kestrum-no-such-opener"));
}

// A handler of a scheme, as a program's installer registers one.
TEST(OpenUrl, TheDesktopsHandlerOpensTheAddress) {
  const wchar_t* kScheme = L"kestrum-test-open";
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, kScheme, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(key, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
  ::RegCloseKey(key);
  const std::wstring command = L"\"" + kProbe.wstring() + L"\" \"%1\"";
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CLASSES_ROOT, (std::wstring(kScheme) + L"\\shell\\open\\command").c_str(), nullptr,
                              REG_SZ, command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  ProbeOutput probe;
  const bool opened = OpenUrl("kestrum-test-open:item/1001", "");
  const std::string seen = probe.Seen();
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kScheme);
  EXPECT_TRUE(opened);
  EXPECT_EQ(seen, "1|kestrum-test-open:item/1001");

  EXPECT_FALSE(OpenUrl("kestrum-no-such-scheme:x", ""));
}

}  // namespace
}  // namespace kestrum::platform
