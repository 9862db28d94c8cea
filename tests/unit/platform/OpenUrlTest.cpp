/*
 * Checks on a POSIX system that the opener program receives the address as its single, unaltered
 * argument. A missing opener, given either by path or by name, makes OpenUrl return false.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "platform/OpenUrl.h"

namespace kestrum::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(OpenUrl, HandsTheAddressToTheOpenerUntouched) {
  TempDir dir;
  const auto opener = dir / "opener";
  const auto seen = dir / "seen";
  // The script writes to a .part file and renames it, so the wait below never sees a half-written
  // result.
  WriteFile(opener, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + seen.string() + ".part\"\nmv \"" + seen.string() +
                        ".part\" \"" + seen.string() + "\"\n");
  ::chmod(opener.c_str(), 0755);

  // Characters a shell would act on must reach the opener as they are.
  const std::string url = "http://photo.example/a b?x=1&y=$(true);`z`#001";
  ASSERT_TRUE(OpenUrl(url, opener.string()));
  // Polls for up to five seconds (500 × 10 ms), in case the opener runs after OpenUrl has
  // returned.
  for (int i = 0; i < 500 && !std::filesystem::exists(seen); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFile(seen), "1|" + url);

  EXPECT_FALSE(OpenUrl(url, (dir / "no-such-opener").string()));
  EXPECT_FALSE(OpenUrl(url, "kestrum-no-such-opener"));
}

}  // namespace
}  // namespace kestrum::platform
