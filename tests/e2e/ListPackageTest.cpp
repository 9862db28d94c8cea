#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliRunner.h"

namespace kestrum::test {
namespace {

TEST(CliInspect, DemoPackageAsJson) {
  const CliResult r = RunCli({"inspect", KESTRUM_DEMO_DIR "/shop.csv", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["separator"], "\t");
  EXPECT_EQ(j["count"], 3);
  ASSERT_EQ(j["items"].size(), 3u);
  EXPECT_EQ(j["columns"][0], "宝贝名称");
  EXPECT_EQ(j["items"][1]["title"], "\"男士\"\"休闲\"\"衬衫\"");
  EXPECT_EQ(j["items"][2]["rowNo"], "2");
  EXPECT_TRUE(j["headLines"].get<std::string>().starts_with("version 1.00\r\n"));
  // The picture reference of the first item is cut down when loading.
  EXPECT_NE(j["items"][0]["tailCols"].get<std::string>().find("dress-main:1:0:|;"), std::string::npos);
}

TEST(CliInspect, Failures) {
  TempDir dir;
  WriteFile(dir / "bad.csv", "no column line here\r\n");
  ExpectFailures({
      {"missing file", {"inspect", (dir / "missing.csv").string()}, 1, "No such file"},
      {"a folder", {"inspect", dir.path().string()}, 1, "cannot open"},
      {"no column-name line", {"inspect", (dir / "bad.csv").string()}, 1, "csv文件格式不合法!"},
      {"no file named", {"inspect"}, 2, "usage"},
      {"unknown option", {"inspect", "x.csv", "--nope"}, 2, "usage"},
      {"unknown command", {"frobnicate"}, 2, "unknown command"},
  });
}

TEST(CliInspect, TableListsEveryItem) {
  const CliResult r = RunCli({"inspect", KESTRUM_DEMO_DIR "/shop.csv"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("3 items"), std::string::npos);
  EXPECT_NE(r.out.find("陶瓷茶具套装"), std::string::npos);
}

}  // namespace
}  // namespace kestrum::test
