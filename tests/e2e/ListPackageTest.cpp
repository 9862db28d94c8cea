/*
 * Runs the inspect command on the demo package and on files written here, checking the JSON and
 * table listings, the exit status and message for each unreadable input, and that a UTF-16 package
 * whose titles hold characters outside the code page goes through load, listing and save
 * unchanged.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliRunner.h"
#include "package/PackageLoader.h"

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
  // The expected title keeps its doubled quotes, so the listing gives the field text without
  // undoing CSV quote escaping.
  EXPECT_EQ(j["items"][1]["title"], "\"男士\"\"休闲\"\"衬衫\"");
  EXPECT_EQ(j["items"][2]["rowNo"], "2");
  EXPECT_TRUE(j["headLines"].get<std::string>().starts_with("version 1.00\r\n"));
  // The picture reference of the first item is cut down when loading.
  EXPECT_NE(j["items"][0]["tailCols"].get<std::string>().find("dress-main:1:0:|;"), std::string::npos);
}

// Characters the code page lacks are common in titles (®, ♥); none may turn
// into "?" on the way through a load, the JSON listing and a save.
TEST(CliInspect, EveryCharacterSurvivesLoadInspectAndSave) {
  const std::vector<std::string> titles = {"®牌衬衫", "♥心形", "😀笑脸", "한국어", "\uE000", "\uE765", "€9.9", "宝贝"};
  std::string text = "宝贝名称\t宝贝描述\t" + std::string(80, 'x') + "\r\n";
  for (size_t k = 0; k < titles.size(); ++k) text += (k ? "\r\n" : "") + titles[k] + "\t<p>" + titles[k] + "</p>\tz";
  // The text ends in a lone carriage return; the byte comparison after the save shows it is
  // written back the same.
  text += "\r";
  TempDir dir;
  const auto csv = dir / "shop.csv";
  // A UTF-16LE byte-order mark, then the text passed through the GBK conversions: a character that
  // lost its value there would also break the title checks below.
  const std::string bytes = "\xFF\xFE" + text::Utf16LeFromGbk(text::GbkFromUtf8(text));
  WriteFile(csv, bytes);

  const CliResult r = RunCli({"inspect", csv.string(), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["items"].size(), titles.size());
  for (size_t k = 0; k < titles.size(); ++k) {
    EXPECT_EQ(j["items"][k]["title"], titles[k]);
    EXPECT_EQ(j["items"][k]["description"], "<p>" + titles[k] + "</p>");
  }

  RunTables tables;
  tables.csvFileName = csv;
  ASSERT_TRUE(LoadPackage(tables));
  // Removing the file first makes the comparison test what SavePackage wrote rather than the file
  // left in place.
  std::filesystem::remove(csv);
  SavePackage(tables);
  EXPECT_TRUE(ReadFile(csv) == bytes);
}

TEST(CliInspect, Failures) {
  TempDir dir;
  WriteFile(dir / "bad.csv", "no column line here\r\n");
  // The last record lacks two fields: it would vanish from the package on the first save.
  WriteFile(dir / "short.csv", Utf16("宝贝名称\t宝贝描述\t价格\t备注\t" + std::string(80, 'x') +
                                     "\r\n连衣裙\t<p>夏季</p>\t99\tn\tz\r\n手机壳\t<p>防摔</p>\r\n"));
  ExpectFailures({
      {"missing file", {"inspect", (dir / "missing.csv").string()}, 1, "No such file"},
      {"a folder", {"inspect", dir.path().string()}, 1, "cannot open"},
      {"no column-name line", {"inspect", (dir / "bad.csv").string()}, 1, "csv文件格式不合法!"},
      {"a short last record",
       {"inspect", (dir / "short.csv").string()},
       1,
       "数据包格式错误：第3行，字段数与列标题不符"},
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
