/*
 * Checks the move report. MoveReportText writes a UTF-8 byte-order mark, a header and one CSV row
 * per picture, choosing the result word, code and message from the picture's status, its flags and
 * any reuse mark in a PictureLedger. WriteMoveReport stores that same text at the path
 * ReportBesideBackup derives from a backup's name.
 */
#include <gtest/gtest.h>

#include <map>

#include "TestSupport.h"
#include "output/MoveReport.h"

namespace kestrum {
namespace {

using test::G;

// Url, new url and message pass through G; the code stays as given.
imageStru Picture(std::string url, int32_t status, std::string newUrl = {}, std::string code = {},
                  std::string message = {}) {
  imageStru image;
  image.url = G(url);
  image.status = status;
  image.newUrl = G(newUrl);
  image.code = std::move(code);
  image.errorMsg = G(message);
  return image;
}

// The item with rowNo "6" shows as row 7, the row the ledger marks use. Status 0 reads as not
// processed, status 1 without a new url keeps the original, and code 10060 without a message gets
// a fixed network message. Fields holding commas, quotes or line ends are quoted, with inner
// quotes doubled.
TEST(MoveReport, OneRowPerPictureWithItsOutcome) {
  struct Case {
    const char* name;
    imageStru picture;
    std::string row;  // after the row number and the title
  };
  imageStru uploaded = Picture("file:///C:/图片/a.jpg", 1, "http://n/up.jpg");
  uploaded.isLocal = 1;
  imageStru removed = Picture("http://p/gone.jpg", 1, "http://n/removed.gif", "20001", "抓取失败");
  removed.removedByRepair = true;
  imageStru refused = Picture("file:///C:/x.jpg", 2, {}, {}, "本地文件不存在");
  refused.isLocal = 1;
  const Case cases[] = {
      {"moved", Picture("http://p/a.jpg", 1, "http://n/a.jpg"), "http://p/a.jpg,http://n/a.jpg,已搬家,,"},
      {"failed with the service's code", Picture("http://p/b.jpg", 2, {}, "20001", "抓取失败，请重试"),
       "http://p/b.jpg,,失败,20001,抓取失败，请重试"},
      {"failed on the network", Picture("http://p/c.jpg", 2, {}, "10060"),
       "http://p/c.jpg,,失败,10060,网络出现错误，请稍后再试。"},
      {"uploaded from a local file", uploaded, "file:///C:/图片/a.jpg,http://n/up.jpg,已上传,,"},
      {"local file never sent", refused, "file:///C:/x.jpg,,失败,,本地文件不存在"},
      {"taken out by the repair", removed, "http://p/gone.jpg,http://n/removed.gif,已删除,,"},
      {"not reached before a stop", Picture("http://p/d.jpg", 0), "http://p/d.jpg,,未处理,,"},
      {"fields that need quotes", Picture("http://p/e.jpg?a=1,2", 2, {}, "000", "<html>\"bad\"\r\n</html>"),
       "\"http://p/e.jpg?a=1,2\",,失败,000,\"<html>\"\"bad\"\"\r\n</html>\""},
      {"no new address came back", Picture("http://p/f.jpg", 1),
       "http://p/f.jpg,,保留原地址,,服务没有返回新地址，保留原地址"},
      {"taken over from row 3's transfer", Picture("http://p/g.jpg", 1, "http://n/g.jpg"),
       "http://p/g.jpg,http://n/g.jpg,已沿用,,沿用第3行宝贝已搬家的图片"},
      {"taken over from an unfinished earlier move", Picture("http://p/h.jpg", 1, "http://n/h.jpg"),
       "http://p/h.jpg,http://n/h.jpg,已沿用,,沿用上次未完成的搬家中第2行宝贝已搬家的图片"},
  };
  PictureLedger ledger;  // the marks of row 7's single picture, by case
  const std::map<std::string, ReuseMark> marks = {{"taken over from row 3's transfer", {3, false}},
                                                  {"taken over from an unfinished earlier move", {2, true}}};
  for (const auto& c : cases) {
    RunTables tables;
    baobeiStru item;
    item.rowNo = "6";
    item.title = G("\"连衣裙 \"\"新款\"\", 红\"");
    item.images = {c.picture};
    tables.baobeiList = {baobeiStru{}, item};
    // One ledger serves every case, so each case sets or clears row 7, picture 0; a mark left from
    // the previous case would change this row.
    if (const auto mark = marks.find(c.name); mark != marks.end())
      ledger.Mark(7, 0, mark->second);
    else
      ledger.Unmark(7, 0);
    EXPECT_EQ(MoveReportText(tables, &ledger),
              "\xEF\xBB\xBF行号,宝贝名称,原图片地址,新图片地址,结果,代码,信息\r\n"
              "7,\"连衣裙 \"\"新款\"\", 红\"," +
                  c.row + "\r\n")
        << c.name;
  }
}

// ReportBesideBackup appends ".report.csv" to the backup's whole file name; three newlines mean
// the header plus one row for each of the two pictures.
TEST(MoveReport, WrittenWholeAndKeptBesideTheBackup) {
  test::TempDir dir;
  RunTables tables;
  baobeiStru item;
  item.rowNo = "0";
  item.title = G("衬衫");
  item.images = {Picture("http://p/a.jpg", 1, "http://n/a.jpg"), Picture("http://p/b.jpg", 0)};
  tables.baobeiList = {item};
  const auto file = ReportBesideBackup(dir / "bakcsv_20261212120000.csv");
  EXPECT_EQ(file.filename(), "bakcsv_20261212120000.csv.report.csv");
  WriteMoveReport(tables, file);
  const std::string written = test::ReadFile(file);
  EXPECT_EQ(written, MoveReportText(tables));
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
}

}  // namespace
}  // namespace kestrum
