/*
 * End-to-end checks of the export command run through RunCli: a CSV with its same-named folder
 * becomes a zip that unzip tests as sound, an existing archive is replaced only with --force, and
 * an incomplete package or bad arguments fail with the expected status and message.
 */
#include <gtest/gtest.h>

#include "CliRunner.h"

namespace kestrum::test {
namespace {

TEST(CliExport, WritesTheArchiveAndReplacesOnlyWithForce) {
  TempDir dir;
  std::filesystem::create_directories(dir / "shop/sub");
  WriteFile(dir / "shop.csv", "csv");
  WriteFile(dir / "shop/sub/b.jpg", "b");
  const std::string csv = (dir / "shop.csv").string(), zip = (dir / "out.zip").string();

  CliResult r = RunCli({"export", csv, zip});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "制作数据包成功完成。\n");
  EXPECT_EQ(std::system(("unzip -tqq " + ShellQuote(zip) + " >/dev/null").c_str()), 0);

  // Overwriting the archive makes the next run meet an existing file, which without --force must
  // exit 1 and leave it untouched.
  WriteFile(zip, "earlier file");
  r = RunCli({"export", csv, zip});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(zip), "earlier file");

  r = RunCli({"export", csv, zip, "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(zip), "earlier file");
}

TEST(CliExport, Failures) {
  TempDir dir;
  WriteFile(dir / "alone.csv", "csv");
  ExpectFailures({
      {"no folder beside the CSV",
       {"export", (dir / "alone.csv").string(), (dir / "o.zip").string()},
       1,
       "数据包不完整，完整数据包包括一个csv文件和一个同名文件夹"},
      {"archive missing", {"export", (dir / "alone.csv").string()}, 2, "usage"},
      {"unknown option", {"export", "a.csv", "b.zip", "--nope"}, 2, "usage"},
  });
}

}  // namespace
}  // namespace kestrum::test
