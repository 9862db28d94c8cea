/*
 * Unit tests for the package text format: cutting picture references, fields and records, finding
 * the column line, reading and writing package files, and making and pruning backup copies.
 * File-scope helpers build the inputs: ColumnLine makes a column line, LoadBytes writes bytes to
 * shop.csv in a temporary folder and runs LoadPackage into a fresh RunTables, and Items projects
 * the loaded records so whole lists compare at once. Most tests loop over a table of cases and
 * stream the case name into any failure. Round-trip tests load, call SavePackage and compare the
 * file's bytes with what was read, allowing only the changes a case names.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "output/MoveReport.h"
#include "package/PackageFormat.h"
#include "package/PackageLoader.h"

namespace kestrum {
namespace {

using test::G;
using test::ReadFile;
using test::TempDir;
using test::Utf16;
using test::WriteFile;

TEST(PictureReferences, StrippingCases) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const Case cases[] = {
      {"taobao reference", "a|http://img.taobao.com/x.jpg;b", "a|;b"},
      {"two in a row judged one by one", "|http://a.com/1.jpg;|http://img.taobao.com/2.jpg;z",
       "|http://a.com/1.jpg;|;z"},
      {"second reference alone", "x|http://img.taobao.com/2.jpg;y", "x|;y"},
      {"a later taobao does not reach back", "x|http://a.com/1.jpg;y|http://taobao/2.jpg;", "x|http://a.com/1.jpg;y|;"},
      {"CDN host kept", "|http://img.alicdn.com/a.jpg;", "|http://img.alicdn.com/a.jpg;"},
      {"cut by a tab", "|http://a.com/x\ttaobao;", "|http://a.com/x\ttaobao;"},
      {"cut by a line break", "|http://a.com/x\r\n1\ttaobao;", "|http://a.com/x\r\n1\ttaobao;"},
      {"cut by a lone LF", "|http://taobao/x\n;", "|http://taobao/x\n;"},
      {"cut by a quote", "|http://a.com/x\"\"taobao;", "|http://a.com/x\"\"taobao;"},
      {"no semicolon", "|http://a.taobao.com/x", "|http://a.taobao.com/x"},
      {"case-sensitive scheme", "|HTTP://taobao;", "|HTTP://taobao;"},
      {"case-sensitive host", "|http://TAOBAO.com;", "|http://TAOBAO.com;"},
      {"taobao right after the scheme", "|http://taobao;", "|;"},
      {"up to the nearest semicolon only", "|http://x;y.taobao/z;w;", "|http://x;y.taobao/z;w;"},
      {"https is not matched", "|https://img.taobao.com/a;", "|https://img.taobao.com/a;"},
      {"several in a row", "|http://taobao/1;|http://taobao/2;", "|;|;"},
      {"a cut reference, then a whole one", "|http://a\t|http://taobao/2;", "|http://a\t|;"},
      {"empty", "", ""},
  };
  // Streaming the name into the failure shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(StripPictureReferences(c.in), c.out) << c.name;
}

// Whatever the text, nothing that ends a field or a row is ever removed.
TEST(PictureReferences, NeverRemovesSeparatorsOrBreaks) {
  // The tokens mix reference starts, the matched word, ';', '|' and the characters that end fields
  // and rows, so random strings hit both stripped and kept references.
  const std::vector<std::string> tokens = {"|http://", "taobao", ";", "|", "http://", "x", "\r\n", "\"", "\t", ","};
  // A fixed seed makes every run test the same 3000 strings, so a failure can be reproduced.
  std::mt19937 rng(12345);
  auto count = [](const std::string& s, char c) { return std::count(s.begin(), s.end(), c); };
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    // Each string is built from 0 to 23 tokens, since rng() % 24 ranges over 0..23.
    const int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) s += tokens[rng() % tokens.size()];
    const std::string out = StripPictureReferences(s);
    // Only the count of each character is compared, which is enough to catch a removed tab, CR, LF
    // or quote. The input string is printed on failure.
    for (char c : {'\t', '\r', '\n', '"'}) ASSERT_EQ(count(out, c), count(s, c)) << s;
  }
}

// ReadField takes one field off the front of the view and returns it with its quotes kept. It then
// drops at most one terminator: the separator, CR LF, a lone LF or a lone CR.
TEST(ReadField, CutsFieldsAsTheReaderDoes) {
  struct Case {
    const char* name;
    std::string text;
    char sep;
    std::string field, rest;
  };
  // Important edges: a separator followed by a break drops only the separator, so the break still
  // ends the row. An unclosed quote runs to the end of the text. After a closing quote, the next
  // character is dropped even when it is not a separator ("\"t\"x\td" gives "\"t\"" and leaves
  // "\td"), which is why LoadPackage refuses such text.
  const Case cases[] = {
      {"empty", "", '\t', "", ""},
      {"plain then separator", "ab\tcd", '\t', "ab", "cd"},
      {"plain at the end", "ab", '\t', "ab", ""},
      {"one character", "a", '\t', "a", ""},
      {"leading separator is an empty field", "\tcd", '\t', "", "cd"},
      {"leading CR LF is an empty field", "\r\nx", '\t', "", "x"},
      {"leading lone CR", "\rx", '\t', "", "x"},
      {"plain ended by CR LF", "ab\r\ncd", '\t', "ab", "cd"},
      {"plain ended by lone LF", "ab\ncd", '\t', "ab", "cd"},
      {"separator before a break keeps the break", "ab\t\r\ncd", '\t', "ab", "\r\ncd"},
      {"quoted keeps quotes", "\"a\tb\"\tc", '\t', "\"a\tb\"", "c"},
      {"doubled quotes stay", "\"a\"\"b\"\"\",c", ',', "\"a\"\"b\"\"\"", "c"},
      {"quoted with embedded break", "\"x\r\ny\"\r\nz", '\t', "\"x\r\ny\"", "z"},
      {"unclosed quote runs to the end", "\"abc\tdef", '\t', "\"abc\tdef", ""},
      {"doubled quote at the very end", "\"abc\"\"", '\t', "\"abc\"\"", ""},
      {"quoted then other character loses it", "\"t\"x\td", '\t', "\"t\"", "\td"},
      {"comma package ignores tabs", "a\tb,c", ',', "a\tb", "c"},
      {"terminator is the last character", "ab\t", '\t', "ab", ""},
  };
  // ReadField advances the view in place, so the view is checked as well as the returned field.
  for (const auto& c : cases) {
    std::string_view text(c.text);
    EXPECT_EQ(ReadField(text, c.sep), c.field) << c.name;
    EXPECT_EQ(text, c.rest) << c.name;
  }
}

TEST(SplitAndSkip, Basics) {
  std::vector<std::string> list;
  // Empty pieces between separators are kept, but a single trailing separator adds no empty last
  // piece.
  SplitText("a,,b,", ",", list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));
  list.clear();
  SplitText("a,b,c", ",", list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));

  // SkipLineBreak removes only one break (CR LF, LF or CR), so "\n\nx" keeps one LF. Input without
  // a leading break, or empty input, is left unchanged.
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"\r\nx", "x"}, {"\nx", "x"}, {"\rx", "x"}, {"\n\nx", "\nx"}, {"x", "x"}, {"", ""}}) {
    std::string_view v(in);
    SkipLineBreak(v);
    EXPECT_EQ(v, out) << in;
  }
}

// Exact halves round to the even neighbour: 1/8 is 12.5 and gives 12, 3/8 is 37.5 and gives 38,
// 5/200 is 2.5 and gives 2, 3/200 is 1.5 and gives 2. Other values round to nearest (2/3 gives
// 67), and a zero total gives 0 instead of dividing by zero.
TEST(Percent, HalvesGoToEven) {
  struct Case {
    size_t done, total;
    int percent;
  };
  const Case cases[] = {{0, 10, 0},  {10, 10, 100}, {1, 8, 12}, {3, 8, 38},
                        {5, 200, 2}, {3, 200, 2},   {2, 3, 67}, {0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(RoundedPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

// A column-name line padded to `length` bytes including its CR LF.
std::string ColumnLine(const std::vector<std::string>& names, const std::string& sep, size_t length = 0) {
  std::string line;
  // Each name goes through G before joining, so the separator bytes stay as given.
  for (size_t k = 0; k < names.size(); ++k) line += (k ? sep : "") + G(names[k]);
  // Padding fills with 'x' until the line plus its CR LF is `length` bytes. `length` must be at
  // least the joined size plus two; 0 means no padding.
  if (length) line.append(length - line.size() - 2, 'x');
  return line + "\r\n";
}

// The fifth name makes the tab-joined line longer than 80 bytes, which ParseHeader requires of a
// column line.
const std::vector<std::string> kFive = {"编号", "宝贝名称", "宝贝描述", "价格",
                                        "备注_padding_so_the_line_is_longer_than_eighty_bytes"};

// Pairs LoadPackage's result with the tables it filled, so a test can check both.
struct Loaded {
  bool ok;
  RunTables tables;
};

// Every call in one TempDir writes the same shop.csv, so each load replaces the file the previous
// one read.
Loaded LoadBytes(const TempDir& dir, const std::string& bytes) {
  Loaded r{false, {}};
  r.tables.csvFileName = (dir / "shop.csv").string();
  WriteFile(r.tables.csvFileName, bytes);
  r.ok = LoadPackage(r.tables);
  return r;
}

// ParseHeader looks only at lines ended by CR LF or LF. The column line must be longer than 80
// bytes and name both the title and the description column. Tab is the separator if the line has
// one, otherwise comma. When no such line is found, the examined lines still end up in
// csvHeadLines.
TEST(ParseHeader, FindsTheColumnLine) {
  struct Case {
    const char* name;
    std::string text;
    bool found;
    std::string headLines, separator;
    size_t columns;
  };
  const std::string names = G("宝贝名称") + "\t" + G("宝贝描述") + "\t";
  // With an 18-byte names prefix, 60 'x' plus CR LF make an 80-byte line, which is refused. 61 'x'
  // make 81 bytes, which is accepted, so the limit is strictly more than 80.
  const Case cases[] = {
      {"80 bytes is too short", names + std::string(80 - 18 - 2, 'x') + "\r\n1\r\n", false,
       names + std::string(80 - 20, 'x') + "\r\n1", "", 0},
      {"81 bytes is found", names + std::string(81 - 18 - 2, 'x') + "\r\n", true, "", "\t", 3},
      {"tab wins over comma", ColumnLine({"a,b", "宝贝名称", "宝贝描述"}, "\t", 90), true, "", "\t", 3},
      {"comma without tab", ColumnLine({"a", "宝贝名称", "宝贝描述"}, ",", 90), true, "", ",", 3},
      {"head lines trimmed, blank ones dropped", "  version 1.0 \r\n\r\n \t\r\nx y\r\n" + ColumnLine(kFive, "\t"), true,
       "version 1.0\r\nx y", "\t", 5},
      {"lone CR lines are not lines", "head\r" + ColumnLine(kFive, "\t").substr(0, 60) + "\r", false, "", "", 0},
      {"last line without break is never examined",
       ColumnLine(kFive, "\t").substr(0, ColumnLine(kFive, "\t").size() - 2), false, "", "", 0},
      {"needs both names", ColumnLine({"宝贝名称", "描述"}, "\t", 100), false,
       ColumnLine({"宝贝名称", "描述"}, "\t", 100).substr(0, 98), "", 0},
  };
  // The same text_view is given to ParseHeader, which consumes it, so each case builds its own.
  for (const auto& c : cases) {
    RunTables tables;
    std::string_view text(c.text);
    EXPECT_EQ(ParseHeader(text, tables), c.found) << c.name;
    EXPECT_EQ(tables.csvHeadLines, c.headLines) << c.name;
    EXPECT_EQ(tables.csvSeparator, c.separator) << c.name;
    // csvColumns is set exactly when the column line is found.
    EXPECT_EQ(tables.csvColumns.has_value(), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(tables.csvColumns->size(), c.columns) << c.name;
    }
  }
}

// The second load fails, yet the record count and the column list from the first load remain.
// csvHeadLines, however, already holds the new file's line.
TEST(ParseHeader, FailureKeepsTheLastGoodPackage) {
  TempDir dir;
  Loaded good = LoadBytes(dir, Utf16("") + text::Utf16LeFromGbk(ColumnLine(kFive, "\t") + "1\tt\td\t2\t3\r\n"));
  ASSERT_TRUE(good.ok);
  RunTables& tables = good.tables;
  WriteFile(tables.csvFileName, "just a line\r\n");
  EXPECT_FALSE(LoadPackage(tables));
  EXPECT_EQ(tables.baobeiCount, 1);
  EXPECT_EQ(tables.csvColumns->size(), 5u);
  EXPECT_EQ(tables.csvHeadLines, "just a line");
}

// Item holds the record parts these tests compare, and defaulted equality compares all four in
// order.
struct Item {
  std::string title, headCols, description, tailCols;
  bool operator==(const Item&) const = default;
};

// Prints an Item in gtest failure messages, with the four parts separated by bars.
std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << "{" << i.title << " | " << i.headCols << " | " << i.description << " | " << i.tailCols << "}";
}

// Copies the parts in load order, so positions match the rows of the file.
std::vector<Item> Items(const RunTables& t) {
  std::vector<Item> items;
  for (const auto& b : t.baobeiList) items.push_back({b.title, b.headCols, b.description, b.tailCols});
  return items;
}

// A record is cut by counting fields against the column line, not by looking for line breaks.
// headCols is every field before the description, with its trailing separator. tailCols is the
// separator and the fields after the description, without the row's break. The title keeps its
// quotes.
TEST(ParseRecords, CutsRecordsByCountingFields) {
  struct Case {
    const char* name;
    std::string body;  // GBK, after the five-column header
    std::vector<Item> items;
  };
  // One blank line between or after rows is absorbed. A final lone CR or a missing break still
  // ends the last row. A row's trailing tab stays in tailCols.
  const Case cases[] = {
      {"plain rows",
       "1\tt1\t<p>d1</p>\t9.9\tn1\r\n2\tt2\td2\t1\tn2\r\n",
       {{"t1", "1\tt1\t", "<p>d1</p>", "\t9.9\tn1"}, {"t2", "2\tt2\t", "d2", "\t1\tn2"}}},
      {"quoted fields with doubled quotes and breaks",
       "1\t\"a \"\"b\"\"\"\t\"<p>x\r\ny\tz</p>\"\t2\t3\r\n",
       {{"\"a \"\"b\"\"\"", "1\t\"a \"\"b\"\"\"\t", "\"<p>x\r\ny\tz</p>\"", "\t2\t3"}}},
      {"rows ending in a tab and CR LF",
       "1\tt\td\t2\t\r\n2\tu\te\t3\t\r\n",
       {{"t", "1\tt\t", "d", "\t2\t"}, {"u", "2\tu\t", "e", "\t3\t"}}},
      {"lone CR at the end", "1\tt\td\t2\tn\r", {{"t", "1\tt\t", "d", "\t2\tn"}}},
      {"blank lines after the last row", "1\tt\td\t2\tn\r\n\r\n\r\n", {{"t", "1\tt\t", "d", "\t2\tn"}}},
      {"one blank line between rows",
       "1\tt\td\t2\tn\r\n\r\n2\tu\te\t3\tm",
       {{"t", "1\tt\t", "d", "\t2\tn"}, {"u", "2\tu\t", "e", "\t3\tm"}}},
      {"one blank line behind a row ending in a tab, which stays with the row",
       "1\tt\td\t2\tn\t\r\n\r\n2\tu\te\t3\tm\t",
       {{"t", "1\tt\t", "d", "\t2\tn\t"}, {"u", "2\tu\t", "e", "\t3\tm\t"}}},
      {"last row ends in a tab without a break", "1\tt\td\t2\t", {{"t", "1\tt\t", "d", "\t2\t"}}},
      {"last row without a break", "1\tt\td\t2\tn", {{"t", "1\tt\t", "d", "\t2\tn"}}},
      {"lone LF rows",
       "1\tt\td\t2\tn\n2\tu\te\t3\tm\n",
       {{"t", "1\tt\t", "d", "\t2\tn"}, {"u", "2\tu\t", "e", "\t3\tm"}}},
      {"chinese text",
       G("1\t连衣裙\t<img src=\"a.jpg\">\t2\t备注\r\n"),
       {{G("连衣裙"), G("1\t连衣裙\t"), "<img src=\"a.jpg\">", G("\t2\t备注")}}},
      {"empty package", "", {}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The five-column header is prefixed to every body, so the body's first row is field-for-field
    // under kFive.
    Loaded r = LoadBytes(dir, Utf16("") + text::Utf16LeFromGbk(ColumnLine(kFive, "\t") + c.body));
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(Items(r.tables), c.items) << c.name;
    EXPECT_EQ(r.tables.baobeiCount, static_cast<int>(c.items.size())) << c.name;
    for (size_t k = 0; k < r.tables.baobeiList.size(); ++k) {
      // rowNo is the zero-based position written as text, and every loaded record starts with
      // status "0".
      EXPECT_EQ(r.tables.baobeiList[k].rowNo, std::to_string(k));
      EXPECT_EQ(r.tables.baobeiList[k].status, "0");
    }
  }
}

// Quoted column names match the bare names. When no column matches the description name, the
// description is empty, headCols is empty and the whole row is kept in tailCols.
TEST(ParseRecords, QuotedColumnNamesAreTheBareNames) {
  struct Case {
    const char* name;
    std::vector<std::string> columns;
    std::string title, description, headCols, tailCols;
  };
  const Case cases[] = {
      {"bare", {"宝贝名称", "宝贝描述", "x"}, "a", "b", "a,", ",c"},
      {"quoted", {"\"宝贝名称\"", "\"宝贝描述\"", "x"}, "a", "b", "a,", ",c"},
      {"description missing: the row stays as read", {"\"宝贝名称\"", "\"宝贝描述(旧)\"", "x"}, "a", "", "", "a,b,c"},
  };
  // Each case gets its own TempDir and file, so no case reads another's package.
  for (const auto& c : cases) {
    TempDir dir;
    const std::string row = "a,b,c";
    Loaded r = LoadBytes(dir, ColumnLine(c.columns, ",", 90) + row + "\r\n");
    ASSERT_TRUE(r.ok) << c.name;
    ASSERT_EQ(r.tables.baobeiCount, 1) << c.name;
    const auto& item = r.tables.baobeiList[0];
    EXPECT_EQ(item.title, c.title) << c.name;
    EXPECT_EQ(item.description, c.description) << c.name;
    EXPECT_EQ(item.headCols, c.headCols) << c.name;
    EXPECT_EQ(item.tailCols, c.tailCols) << c.name;
    // Whichever split is chosen, the three parts joined give back the row exactly, which is what
    // lets a save reproduce it.
    EXPECT_EQ(item.headCols + item.description + item.tailCols, row) << c.name;
  }
}

// The layout that listing tools write today: a version line, the English and
// the Chinese column lines, 58 columns, pictures on hosts without "taobao" and
// shop links with it. Every item survives a load and a save; only the
// reference whose address holds "taobao" is cut.
TEST(LoadPackage, TodaysLayoutKeepsEveryItemThroughLoadAndSave) {
  // Columns 0, 20 and 28 carry the title, description and picture names. The others are filler
  // named by index.
  std::vector<std::string> english, chinese;
  for (int k = 0; k < 58; ++k) {
    english.push_back("col" + std::to_string(k));
    chinese.push_back(k == 0 ? "宝贝名称" : k == 20 ? "宝贝描述" : k == 28 ? "新图片" : "列" + std::to_string(k));
  }
  // Builds one 58-field row with the title and description quoted, fields joined by tabs and no
  // break at the end.
  auto row = [](const std::string& title, const std::string& description, const std::string& pictures) {
    std::string r;
    for (int k = 0; k < 58; ++k) {
      if (k) r += "\t";
      r += k == 0 ? "\"" + title + "\"" : k == 20 ? "\"" + description + "\"" : k == 28 ? pictures : std::to_string(k);
    }
    return G(r);
  };
  const std::string head = "version 1.00\r\n" + ColumnLine(english, "\t") + ColumnLine(chinese, "\t");
  const std::string rows[] = {
      row("男士衬衫", "<a href=\"\"http://shop1.taobao.com\"\">店铺</a>", "abc:1:0:|http://img.alicdn.com/i1/a.jpg;"),
      row("女士外套", "<img src=\"\"http://img.alicdn.com/i2/b.jpg\"\">",
          "def:1:0:|http://img.alicdn.com/i2/b.jpg;ghi:1:1:|http://img01.taobaocdn.com/c.jpg;"),
      row("童装", "http://item.taobao.com/item.htm?id=3", "jkl:1:0:|http://img.alicdn.com/i3/d.jpg;"),
  };
  std::string text = head;
  // Rows are joined by CR LF, and the file ends in a lone CR. The save tests show SavePackage
  // writes rows in that same form.
  for (size_t k = 0; k < 3; ++k) text += (k ? "\r\n" : "") + rows[k];
  text += "\r";
  TempDir dir;
  // The file is written with the FF FE mark followed by UTF-16LE, the form that SavePackage
  // writes.
  Loaded r = LoadBytes(dir, "\xFF\xFE" + text::Utf16LeFromGbk(text));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.tables.baobeiCount, 3);
  // The title keeps its quotes as read.
  EXPECT_EQ(r.tables.baobeiList[1].title, G("\"女士外套\""));
  EXPECT_EQ(r.tables.baobeiList[2].description, G("\"http://item.taobao.com/item.htm?id=3\""));
  SavePackage(r.tables);
  // Only the second row's second picture reference holds the word, so exactly one replacement with
  // "|;" is expected.
  std::string expected = text;
  const std::string cut = "|http://img01.taobaocdn.com/c.jpg;";
  expected.replace(expected.find(cut), cut.size(), "|;");
  EXPECT_EQ(ReadFile(r.tables.csvFileName), "\xFF\xFE" + text::Utf16LeFromGbk(expected));
  // Loading the saved file into fresh tables shows that the written file is still a package with
  // three records.
  RunTables again;
  again.csvFileName = r.tables.csvFileName;
  ASSERT_TRUE(LoadPackage(again));
  EXPECT_EQ(again.baobeiCount, 3);
}

// A quote that would make the reader drop a byte, or a record whose fields
// do not match the columns (which would be read shifted into the next one),
// refuses the package with the line to look at; the file stays as it was, so
// nothing is saved over it.
TEST(LoadPackage, RefusesWhatWouldLoseOrShiftAByte) {
  struct Case {
    const char* name;
    std::string body;  // after the five-column header, which is line 1
    std::string error;
  };
  const Case cases[] = {
      {"odd quote run ends at the next row's title", "1\tt1\t\"<p>\"\"x</p>\"\"\t9\tn\r\n2\t\"尾巴\"\td2\t3\tm\r\n",
       "数据包格式错误：第2行第6列的引号到第3行才结束，其后应为分隔符"},
      {"two-byte character behind a closing quote", "1\t\"t\"尾\td\t2\tn\r\n",
       "数据包格式错误：第2行第6列，引号后应为分隔符"},
      {"a quote that runs to the end of the file", "1\tt\td\t2\tn\r\n2\tu\t\"<p>never closed\r\n",
       "数据包格式错误：第3行第5列，引号没有结束"},
      {"a quote never closed, later lines without quotes",
       "1\tt\td\t2\tn\r\n2\tt\td\t2\tn\r\n3\tt\td\t2\tn\r\n4\t连衣裙\t\"<p>"
       "夏季\t9\tn\r\n5\tt\td\t2\tn\r\n6\tt\td\t2\tn\r\n",
       "数据包格式错误：第5行第7列，引号没有结束"},
      {"a quote never closed, the next row's quote closes it",
       "1\tt\td\t2\tn\r\n2\tt\td\t2\tn\r\n3\tt\td\t2\tn\r\n4\t连衣裙\t\"<p>夏季\t9\tn\r\n5\tt\t\"<p>x</p>\"\t2\tn\r\n",
       "数据包格式错误：第5行第7列的引号到第6行才结束，其后应为分隔符"},
      {"a quote closed on a later line, more fields before the break",
       "1\t连衣裙\t\"<p>夏季新款\t99\t备注一\r\n2\t平板电脑 "
       "10.1\"\t<p>屏幕大</p>\t1299\t备注二\r\n3\t手机壳\t<p>防摔</p>\t19\t备注三\r\n",
       "数据包格式错误：第2行至第3行，字段数与列标题不符（第2行第7列的引号跨行才结束）"},
      {"a row with one field too many", "1\tt\td\t2\tn\tx\r\n2\tu\te\t3\tm\r\n",
       "数据包格式错误：第2行，字段数与列标题不符"},
      {"a short row in the middle", "1\tt\td\t2\tn\r\n2\tu\te\r\n3\tv\tf\t4\tk\r\n",
       "数据包格式错误：第3行，字段数与列标题不符"},
      {"a short last row", "1\tt\td\t2\tn\r\n2\t手机壳\t<p>防摔</p>", "数据包格式错误：第3行，字段数与列标题不符"},
      {"a short last row with its break", "1\tt\td\t2\tn\r\n2\t手机壳\t<p>防摔</p>\r\n",
       "数据包格式错误：第3行，字段数与列标题不符"},
      {"a line break inside an unquoted field", "1\tt\t<p>a\r\nb</p>\t2\tn\r\n",
       "数据包格式错误：第2行，字段数与列标题不符"},
      {"two blank lines between rows", "1\tt\td\t2\tn\r\n\r\n\r\n2\tu\te\t3\tm\r\n",
       "数据包格式错误：第4行，字段数与列标题不符"},
  };
  // Each case runs twice, once as UTF-16LE with a mark and once as 8-bit text, so the check does
  // not depend on the encoding.
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool unicode : {true, false}) {
      const std::string text = ColumnLine(kFive, "\t") + G(c.body);
      const std::string bytes = unicode ? Utf16("") + text::Utf16LeFromGbk(text) : text;
      RunTables tables;
      tables.csvFileName = (dir / "shop.csv").string();
      WriteFile(tables.csvFileName, bytes);
      // Any return from LoadPackage, true or false, counts as a failure; only PackageFormatError
      // is expected.
      try {
        LoadPackage(tables);
        ADD_FAILURE() << "loaded";
      } catch (const PackageFormatError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
      // A refused package leaves no records, so the following SavePackage has nothing of its own
      // to write.
      EXPECT_TRUE(tables.baobeiList.empty());
      SavePackage(tables);  // what a move would write: the file stays as it was
      // The file must be unchanged byte for byte after SavePackage, both for UTF-16LE and for
      // 8-bit input.
      EXPECT_EQ(ReadFile(tables.csvFileName), bytes);
    }
  }
}

// Packages whose only oddity is where their quotes fall: each one is either
// refused or written back by a save exactly as it was read.
TEST(LoadPackage, QuotesAnywhereAreRefusedOrKeptWhole) {
  // The pieces include a lone quote, a doubled quote, a quote ending a number and a two-byte
  // character, so a closing quote can land before any kind of character.
  const std::vector<std::string> pieces = {"a", "连衣裙", "\"", "\"\"", "<p>", "10.1\"", " "};
  // A fixed seed gives the same 600 packages on every run.
  std::mt19937 rng(2929);
  TempDir dir;
  int refused = 0, kept = 0;
  for (int round = 0; round < 600; ++round) {
    std::string text = ColumnLine(kFive, "\t");
    // Each package has 1 to 4 rows, and each of fields 1 to 4 holds 0 to 2 random pieces.
    const int rows = 1 + static_cast<int>(rng() % 4);
    for (int r = 0; r < rows; ++r) {
      text += r ? "\r\n" : "";
      text += std::to_string(r);  // a row of blanks only would count as the end of the data
      for (int f = 1; f < 5; ++f) {
        text += "\t";
        const int n = static_cast<int>(rng() % 3);
        for (int k = 0; k < n; ++k) text += G(pieces[rng() % pieces.size()]);
      }
    }
    // Ends with the lone CR that a save writes, so a kept package can compare equal byte for byte.
    text += "\r";
    const std::string bytes = Utf16("") + text::Utf16LeFromGbk(text);
    RunTables tables;
    tables.csvFileName = (dir / "shop.csv").string();
    WriteFile(tables.csvFileName, bytes);
    try {
      // ASSERT_TRUE also fails the test if LoadPackage returns false without throwing.
      ASSERT_TRUE(LoadPackage(tables));
    } catch (const PackageFormatError&) {
      ++refused;
      continue;
    }
    ++kept;
    // Removing the file first makes sure the bytes compared come from SavePackage and are not left
    // over from the input.
    std::filesystem::remove(tables.csvFileName);
    SavePackage(tables);
    ASSERT_EQ(ReadFile(tables.csvFileName), bytes) << text;
  }
  // Both counts must be above zero, so the generator reaches both the refusing path and the saving
  // path.
  EXPECT_GT(refused, 0);
  EXPECT_GT(kept, 0);
}

// ParseRecords calls the callback with a percentage of the whole text before each field. Two rows
// of five fields give ten reports.
TEST(ParseRecords, ReportsRisingPercentages) {
  RunTables tables;
  std::string text = ColumnLine(kFive, "\t") + "1\tt\td\t2\tn\r\n2\tu\te\t3\tm\r\n";
  // The total includes the header, so the first report already counts the bytes ParseHeader
  // consumed.
  const size_t total = text.size();
  std::string_view rest(text);
  ASSERT_TRUE(ParseHeader(rest, tables));
  std::vector<int> seen;
  ParseRecords(rest, total, tables, [&](int p) { seen.push_back(p); });
  ASSERT_EQ(seen.size(), 10u);  // one report before each field
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.front(), RoundedPercent(total - rest.size(), total));
  // Every report comes before its field is read, so the last one, made before the final field,
  // stays below 100.
  EXPECT_LT(seen.back(), 100);
}

// Only FF FE at the start selects UTF-16LE. Any other start, including FE FF, returns the bytes as
// they are. A file holding only the two mark bytes also comes back unchanged, and a trailing odd
// byte after UTF-16LE text is dropped.
TEST(ReadPackageText, Encodings) {
  struct Case {
    const char* name;
    std::string bytes, text;
  };
  const Case cases[] = {
      {"UTF-16LE behind FF FE", Utf16("宝贝\r\n"), G("宝贝\r\n")},
      {"FE FF is 8-bit text",
       "\xFE\xFF"
       "ab",
       "\xFE\xFF"
       "ab"},
      {"no mark is 8-bit text", G("宝贝,x"), G("宝贝,x")},
      {"only the mark", "\xFF\xFE", "\xFF\xFE"},
      {"odd last byte ignored", Utf16("ab") + "c", "ab"},
      {"empty file", "", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteFile(dir / "p.csv", c.bytes);
    EXPECT_EQ(ReadPackageText(dir / "p.csv"), c.text) << c.name;
  }
  // A missing file reads as empty text, while a path naming a folder throws std::runtime_error.
  EXPECT_EQ(ReadPackageText(dir / "missing.csv"), "");
  EXPECT_THROW(ReadPackageText(dir.path()), std::runtime_error);
}

// A save always writes FF FE with UTF-16LE, even when the package was read as 8-bit text. Head
// lines come back trimmed with blank ones dropped. Rows are joined by CR LF and end in a lone CR,
// and an empty package saves as its header followed by "\r".
TEST(SavePackage, WritesRowsBackByteForByte) {
  struct Case {
    const char* name;
    std::string file;      // GBK text of the package as stored
    std::string expected;  // GBK text written back
  };
  const std::string cols = ColumnLine(kFive, "\t");
  const std::string colsTrimmed = cols.substr(0, cols.size() - 2);
  const std::string rows = "1\t\"t \"\"x\"\"\"\t\"<p>a\r\nb</p>\"\t2\t\r\n2\tu\te\t3\tm\r\n";
  const Case cases[] = {
      {"rows, head lines trimmed", " head one \r\n\r\nhead two\r\n  " + cols + rows,
       "head one\r\nhead two\r\n" + colsTrimmed + "\r\n1\t\"t \"\"x\"\"\"\t\"<p>a\r\nb</p>\"\t2\t\r\n2\tu\te\t3\tm\r"},
      {"saved file reads back the same", colsTrimmed + "\r\n1\tt\td\t2\tn\r", colsTrimmed + "\r\n1\tt\td\t2\tn\r"},
      {"empty package", cols, colsTrimmed + "\r"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Both encodings of each file must save to the same UTF-16LE bytes.
    for (bool unicode : {true, false}) {
      Loaded r = LoadBytes(dir, unicode ? Utf16("") + text::Utf16LeFromGbk(c.file) : c.file);
      ASSERT_TRUE(r.ok) << c.name;
      SavePackage(r.tables);
      EXPECT_EQ(ReadFile(r.tables.csvFileName), "\xFF\xFE" + text::Utf16LeFromGbk(c.expected)) << c.name;
    }
  }
}

// What the code page cannot say either is still written back as it was read:
// a lone UTF-16 surrogate in a field, a NUL in the column line.
TEST(SavePackage, KeepsLoneSurrogatesAndNuls) {
  const std::string cols = ColumnLine(kFive, "\t");
  const std::string colsTrimmed = cols.substr(0, cols.size() - 2);
  // Makes one little-endian UTF-16 code unit from a 16-bit value: the low byte first, then the
  // high byte.
  auto unit = [](uint16_t u) { return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)}; };
  auto utf16 = [](const std::string& gbk) { return text::Utf16LeFromGbk(gbk); };
  struct Case {
    const char* name;
    std::string file;  // UTF-16LE behind FF FE, as written back
  };
  const Case cases[] = {
      {"a lone high surrogate in a description",
       utf16(colsTrimmed + "\r\n1\tt\t<p>") + unit(0xD83D) + utf16("</p>\t2\tn\r")},
      {"a lone low surrogate in a title", utf16(colsTrimmed + "\r\n1\t") + unit(0xDC00) + utf16("\td\t2\tn\r")},
      {"every lone surrogate value",
       [&] {
         // The values run from 0xD800 upward in steps of 0x7F. That gives 17 values, the last
         // being 0xDFF0, and 0xDFFF is appended after them. An "x" after each keeps every
         // surrogate unpaired.
         std::string f = utf16(colsTrimmed + "\r\n1\tt\t");
         for (uint32_t u = 0xD800; u <= 0xDFFF; u += 0x7F) f += unit(static_cast<uint16_t>(u)) + utf16("x");
         return f + unit(0xDFFF) + utf16("\t2\tn\r");
       }()},
      {"a pair stays a pair", utf16(colsTrimmed + "\r\n1\tt\t") + unit(0xD83D) + unit(0xDE00) + utf16("\t2\tn\r")},
      {"a NUL in the column line", utf16(colsTrimmed.substr(0, colsTrimmed.size() - 5)) + unit(0) +
                                       utf16(colsTrimmed.substr(colsTrimmed.size() - 5) + "\r\n1\tt\td\t2\tn\r")},
      {"a NUL ending the column line", utf16(colsTrimmed) + unit(0) + utf16("\r\n1\tt\td\t2\tn\r")},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Every case loads from and must save back to exactly these bytes, mark included.
    const std::string bytes = "\xFF\xFE" + c.file;
    Loaded r = LoadBytes(dir, bytes);
    ASSERT_TRUE(r.ok) << c.name;
    ASSERT_EQ(r.tables.baobeiCount, 1) << c.name;
    SavePackage(r.tables);
    EXPECT_EQ(ReadFile(r.tables.csvFileName), bytes) << c.name;
  }
}

// A changed description is what SavePackage writes. Reloading shows the fields around it are still
// cut in the same places.
TEST(SavePackage, RewrittenDescriptionAndRoundTrip) {
  TempDir dir;
  Loaded r =
      LoadBytes(dir, Utf16("") + text::Utf16LeFromGbk(ColumnLine(kFive, "\t") + "1\tt\t<img src=\"a\">\t2\tn\r\n"));
  ASSERT_TRUE(r.ok);
  r.tables.baobeiList[0].description = "<img src=\"b\">";
  SavePackage(r.tables);
  RunTables again;
  again.csvFileName = r.tables.csvFileName;
  ASSERT_TRUE(LoadPackage(again));
  EXPECT_EQ(Items(again), (std::vector<Item>{{"t", "1\tt\t", "<img src=\"b\">", "\t2\tn"}}));
}

// With no column line loaded, SavePackage creates no file at all.
TEST(SavePackage, NothingWrittenWithoutAHeader) {
  TempDir dir;
  RunTables tables;
  tables.csvFileName = (dir / "never.csv").string();
  SavePackage(tables);
  EXPECT_FALSE(std::filesystem::exists(tables.csvFileName));
}

// With the unicode flag set, the text is written as FF FE followed by UTF-16LE. With the flag
// clear, 8-bit bytes are written. Empty text with the flag set creates no file.
TEST(WriteUnicodeText, ReplacesWholeOrNotAtAll) {
  TempDir dir;
  const auto file = dir / "p.csv";
  WriteUnicodeText(file, "", true);
  EXPECT_FALSE(std::filesystem::exists(file));
  WriteUnicodeText(file, G("宝"), false);
  EXPECT_EQ(ReadFile(file), "\x9D\x5B");
  WriteUnicodeText(file, "ab", true);
  EXPECT_EQ(ReadFile(file), std::string("\xFF\xFE"
                                        "a\0b\0",
                                        6));

  // A target that cannot be replaced raises an error and leaves no temporary file.
  std::filesystem::create_directories(dir / "busy" / "inside");
  // A folder with contents in the target's place is not replaced, and its contents stay.
  EXPECT_THROW(WriteUnicodeText(dir / "busy", "x", true), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "busy" / "inside"));
  // A missing parent folder throws as well. The two remaining entries afterwards show that neither
  // failure left a partial file behind.
  EXPECT_THROW(WriteUnicodeText(dir / "no" / "such" / "dir.csv", "x", true), std::runtime_error);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);  // p.csv and busy
}

// WriteUnicodeText removes leftover files named "<target>.kestrum-partial-<pid>_<n>" whose process
// number is above pid_max, since no such process can exist. A partial file of a live process, here
// this test's own, is kept, as is any name without that pattern.
TEST(WriteUnicodeText, RemovesTemporariesOfKilledWriters) {
  TempDir dir;
  const auto file = dir / "p.csv";
  // No process can have a number above the system's largest one.
  const long beyondLast = std::stol(test::ReadFile("/proc/sys/kernel/pid_max")) + 1;
  const std::string gone = "p.csv.kestrum-partial-" + std::to_string(beyondLast) + "_7";
  const std::string alive = "p.csv.kestrum-partial-" + std::to_string(::getpid()) + "_7";
  const std::string users = "p.csv.tmp" + std::to_string(beyondLast) + "_7";  // a name of the user's own
  for (const auto& name : {gone, alive, users}) WriteFile(dir / name, "half");
  WriteUnicodeText(file, "ab", true);
  EXPECT_FALSE(std::filesystem::exists(dir / gone));
  EXPECT_TRUE(std::filesystem::exists(dir / alive));  // its writer may still be at work
  EXPECT_TRUE(std::filesystem::exists(dir / users));
}

// A backup killed part way leaves a temporary file under a name no later
// copy has; the next backup (at the start of a move) removes it once its
// writer is gone, and any writer's that may still be at work stays.
TEST(BackupPackage, RemovesPartialCopiesOfKilledBackups) {
  // The backup folder follows the same rule: a partial copy whose process is gone is removed when
  // the next backup is made.
  TempDir dir;
  WriteFile(dir / "shop.csv", "package");
  std::filesystem::create_directories(dir / "csvbak");
  const long beyondLast = std::stol(test::ReadFile("/proc/sys/kernel/pid_max")) + 1;
  const std::string gone = "bakcsv_20260101120000.csv.kestrum-partial-" + std::to_string(beyondLast) + "_3";
  const std::string alive = "bakcsv_20260101120001.csv.kestrum-partial-" + std::to_string(::getpid()) + "_3";
  for (const auto& name : {gone, alive}) WriteFile(dir / "csvbak" / name, "half");
  const BackupResult r = BackupPackage(dir / "shop.csv", dir / "csvbak", std::chrono::system_clock::now());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(std::filesystem::exists(dir / "csvbak" / gone));
  EXPECT_TRUE(std::filesystem::exists(dir / "csvbak" / alive));
}

// The link stays a link, and the new bytes reach the file it points to.
TEST(WriteUnicodeText, WritesThroughALink) {
  TempDir dir;
  WriteFile(dir / "real.csv", "old");
  std::filesystem::create_symlink(dir / "real.csv", dir / "link.csv");
  WriteUnicodeText(dir / "link.csv", "ab", true);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.csv"));
  EXPECT_EQ(ReadFile(dir / "real.csv"), std::string("\xFF\xFE"
                                                    "a\0b\0",
                                                    6));
}

// A large file is judged by its first lines: one that is no package is
// refused from them, a package of that size loads whole.
TEST(LoadPackage, LargeFilesAreJudgedByTheirFirstLines) {
  // The filler is longer than kHeaderSearchBytes, so the column line search ends before it
  // finishes.
  const std::string filler(kHeaderSearchBytes + 1024, 'x');
  const std::string package = ColumnLine(kFive, "\t") + "1\tt\t\"" + filler + "\"\t2\tn\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
  };
  // In the first case the column line lies past the searched bytes, so the file is refused. In the
  // second case the same length sits in a quoted description after the header and loads. Its size
  // is the filler plus 2 for the kept quotes.
  const Case cases[] = {
      {"no package", filler + "\r\n" + ColumnLine(kFive, "\t"), false},
      {"a package with one large description", package, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Loaded r = LoadBytes(dir, c.bytes);
    EXPECT_EQ(r.ok, c.loads) << c.name;
    if (c.loads) {
      EXPECT_EQ(r.tables.baobeiList.at(0).description.size(), filler.size() + 2) << c.name;
    }
  }
}

// A backup copy's name length matches a timestamped name with no counter. Backing up unchanged
// content in the same second returns the existing copy. Changed content gets a new copy and leaves
// the old one as it was.
TEST(BackupPackage, CopiesOnceWithATimestampAndSaysWhyNot) {
  TempDir dir;
  WriteFile(dir / "shop.csv", "data");
  WriteFile(dir / "a-file", "x");
  const auto when = std::chrono::system_clock::now();
  const BackupResult first = BackupPackage(dir / "shop.csv", dir / "csvbak", when);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.copy.filename().string().size(), std::string("bakcsv_20261212133610.csv").size());
  EXPECT_EQ(ReadFile(first.copy), "data");
  const BackupResult unchanged = BackupPackage(dir / "shop.csv", dir / "csvbak", when);  // same second
  EXPECT_TRUE(unchanged.ok);
  EXPECT_EQ(unchanged.copy, first.copy);  // made earlier this second
  WriteFile(dir / "shop.csv", "changed");
  const BackupResult again = BackupPackage(dir / "shop.csv", dir / "csvbak", when);
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(ReadFile(first.copy), "data");
  EXPECT_EQ(ReadFile(again.copy), "changed");

  struct Case {
    const char* name;
    std::filesystem::path csv, folder;
    std::string errorHas;
  };
  // Failures give ok false, an error containing the stated words, and a copy path that does not
  // exist.
  const Case failures[] = {
      {"missing package", dir / "missing.csv", dir / "csvbak", "cannot read"},
      {"a file where the folder belongs", dir / "shop.csv", dir / "a-file" / "csvbak", "cannot create"},
  };
  for (const auto& c : failures) {
    const BackupResult r = BackupPackage(c.csv, c.folder, when + std::chrono::seconds(5));
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << c.name << ": " << r.error;
    EXPECT_FALSE(std::filesystem::exists(r.copy)) << c.name;
  }
  // Nothing half-written is left behind by a failed copy.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "csvbak"))
    EXPECT_TRUE(entry.path().filename().string().starts_with("bakcsv_")) << entry.path();
}

// Packages loaded within one second (a script over a folder, --jobs, two
// windows) each get a copy and a report of their own.
TEST(BackupPackage, PackagesOfOneSecondEachHaveTheirOwnCopy) {
  // Three packages share one second, so the second and third copies get _2 and _3 before ".csv",
  // numbered in the order they are made.
  TempDir dir;
  const auto when = std::chrono::system_clock::now();
  std::vector<std::filesystem::path> copies;
  for (const char* name : {"a.csv", "b.csv", "c.csv"}) {
    WriteFile(dir / name, std::string("content of ") + name);
    const BackupResult r = BackupPackage(dir / name, dir / "csvbak", when);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadFile(r.copy), std::string("content of ") + name);
    copies.push_back(r.copy);
  }
  const std::string first = copies[0].filename().string();
  EXPECT_EQ(copies[1].filename().string(), first.substr(0, first.size() - 4) + "_2.csv");
  EXPECT_EQ(copies[2].filename().string(), first.substr(0, first.size() - 4) + "_3.csv");
  RunTables tables;
  // Each report is named beside its own copy, so three copies give three files ending in
  // kReportSuffix.
  for (const auto& copy : copies) WriteMoveReport(tables, ReportBesideBackup(copy));
  size_t reports = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "csvbak"))
    reports += entry.path().filename().string().ends_with(kReportSuffix);
  EXPECT_EQ(reports, 3u);
  // Each package's copy is found again as its own.
  EXPECT_EQ(BackupPackage(dir / "b.csv", dir / "csvbak", when).copy, copies[1]);
}

// Seven copies of a.csv are made in seven different seconds and two of b.csv. The two oldest of a
// are removed, so each package keeps its kBackupsPerPackage newest copies. The folder then holds
// kBackupsPerPackage plus b's two copies.
TEST(BackupPackage, KeepsTheNewestCopiesOfEachPackage) {
  TempDir dir;
  WriteFile(dir / "a.csv", "a");
  WriteFile(dir / "b.csv", "b");
  const auto start = std::chrono::system_clock::now();
  std::vector<std::filesystem::path> copiesOfA;
  for (int k = 0; k < 7; ++k)
    copiesOfA.push_back(BackupPackage(dir / "a.csv", dir / "csvbak", start + std::chrono::seconds(k)).copy);
  for (int k = 0; k < 2; ++k) BackupPackage(dir / "b.csv", dir / "csvbak", start + std::chrono::seconds(10 + k));
  for (int k = 0; k < 7; ++k) EXPECT_EQ(std::filesystem::exists(copiesOfA[k]), k >= 2) << k;
  size_t copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "csvbak"))
    copies += entry.path().extension() == ".csv";
  EXPECT_EQ(copies, kBackupsPerPackage + 2);

  // Copies numbered within their second count with their package, in order
  // (the 10th before the 11th), and their reports go with them.
  TempDir more;
  const auto second = std::chrono::system_clock::now();
  std::vector<std::filesystem::path> numbered;
  std::filesystem::path copyOfB;
  // In one second, a's first copy has no number and b's copy takes _2. a's later copies take _3 to
  // _13, so the eleventh (index 10) is _12. The numbers are shared across packages within the
  // second.
  for (int k = 0; k < 12; ++k) {
    WriteFile(dir / "a.csv", "a" + std::to_string(k));  // new content, same second
    numbered.push_back(BackupPackage(dir / "a.csv", more.path(), second).copy);
    WriteMoveReport(RunTables{}, ReportBesideBackup(numbered.back()));
    copyOfB = BackupPackage(dir / "b.csv", more.path(), second).copy;  // _2, made once
  }
  // The first 21 characters are "bakcsv_" plus the 14 timestamp digits, so the rest is the counter
  // and extension.
  EXPECT_EQ(numbered[10].filename().string().substr(21), "_12.csv");
  EXPECT_TRUE(std::filesystem::exists(copyOfB));
  for (int k = 0; k < 12; ++k) {
    // Of a's twelve copies only the five newest (indexes 7 to 11) remain, which shows that _10 to
    // _13 are ordered as numbers. Each removed copy takes its report with it.
    EXPECT_EQ(std::filesystem::exists(numbered[k]), k >= 7) << k;
    EXPECT_EQ(std::filesystem::exists(ReportBesideBackup(numbered[k])), k >= 7) << k;
  }
}

#ifdef _WIN32
// Windows has no system folder rule: where the program's folder cannot be
// written, the user's local application data holds the copies.
TEST(BackupPackage, FolderIsBesideAPortableProgramElseInTheUsersData) {
  // On Windows the copies go beside the program when its folder can be written, otherwise under
  // LOCALAPPDATA.
  TempDir dir;
  const char* local = std::getenv("LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  const std::filesystem::path usersData = std::filesystem::path(local) / "kestrum" / "csvbak";
  EXPECT_EQ(BackupFolder(dir.path()), dir / "csvbak");
  EXPECT_EQ(BackupFolder(dir / "missing"), usersData);
}
#else
// A writable program folder gets csvbak beside it. An unwritable one, and the /usr/bin and
// /usr/local/bin program folders, use XDG_DATA_HOME/kestrum/csvbak. If that variable is unset or
// relative, HOME/.local/share/kestrum/csvbak is used instead.
TEST(BackupPackage, FolderIsBesideAPortableProgramElseInTheUsersData) {
  TempDir dir;
  struct Case {
    const char* name;
    std::filesystem::path program;
    std::optional<std::string> dataHome;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"a folder the user can write", dir.path(), "/x/data", dir / "csvbak"},
      {"a folder that cannot be written", dir / "missing", "/x/data", "/x/data/kestrum/csvbak"},
      // Also when root, who could write there.
      {"the system's program folder", "/usr/bin", "/x/data", "/x/data/kestrum/csvbak"},
      {"the local program folder", "/usr/local/bin", "/x/data", "/x/data/kestrum/csvbak"},
      {"no data folder set", "/usr/bin", std::nullopt, "/home/s/.local/share/kestrum/csvbak"},
      {"a relative data folder", "/usr/bin", "relative/data", "/home/s/.local/share/kestrum/csvbak"},
  };
  // HOME is set for the whole loop, while XDG_DATA_HOME is set, or left unset, for each case
  // through ScopedEnv.
  const test::ScopedEnv home("HOME", "/home/s");
  for (const auto& c : cases) {
    const test::ScopedEnv data("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(BackupFolder(c.program), c.expected) << c.name;
  }
}
#endif

}  // namespace
}  // namespace kestrum
