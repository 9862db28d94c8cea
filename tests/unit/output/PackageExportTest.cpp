/*
 * Checks ExportPackage, which packs a CSV file and the folder named after its stem into a deflated
 * zip archive, reporting progress. It refuses incomplete packages, an existing archive unless
 * replacing is allowed, and package names that read as paths, and it leaves out links leading
 * outside the package. The archive is read back three ways: libzip through ReadZip, Info-ZIP's
 * unzip (and Python's zipfile where present), and a byte-level walk of the central directory that
 * checks code-page names and Unicode path fields. MakeTree and Noise build the input, and Recorder
 * keeps the progress calls for the ordering checks.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Links.h"
#include "TestSupport.h"
#include "output/PackageExport.h"

namespace kestrum {
namespace {

using test::G;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// What an archive holds, read back through libzip (which checks every CRC).
struct ZipContent {
  std::map<std::string, std::string> files;
  std::set<std::string> dirs;
  // Turns false when any file entry uses a method other than deflate; folder entries are not
  // checked.
  bool allDeflated = true;
  // Empty when the archive opened and every file read to its full size; otherwise the last problem
  // met.
  std::string error;

  // Folder and file names together, so a whole listing is compared as one set.
  std::set<std::string> Names() const {
    std::set<std::string> names = dirs;
    for (const auto& [name, data] : files) names.insert(name);
    return names;
  }
};

ZipContent ReadZip(const fs::path& path) {
  ZipContent content;
  int err = 0;
  // ZIP_CHECKCONS makes libzip check the archive's consistency on open; on failure err holds the
  // libzip code put into the message.
  zip_t* za = zip_open(test::Utf8Path(path).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);  // libzip takes UTF-8
  if (!za) {
    content.error = "cannot open archive, libzip error " + std::to_string(err);
    return content;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string name = st.name;
    // Names ending in '/' are folder entries with no data.
    if (name.ends_with('/')) {
      content.dirs.insert(name);
      continue;
    }
    if (st.comp_method != ZIP_CM_DEFLATE) content.allDeflated = false;
    // The buffer takes its size from the entry's stated uncompressed size; a short read or a
    // failing close records the error, but the entry is still stored so it shows in Names.
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    const zip_int64_t n = f ? zip_fread(f, data.data(), data.size()) : -1;
    if (n != static_cast<zip_int64_t>(data.size()) || (f && zip_fclose(f) != 0)) content.error = "cannot read " + name;
    content.files[name] = data;
  }
  // zip_discard closes the read-only archive without writing anything.
  zip_discard(za);
  return content;
}

// A second reader of the archive, Info-ZIP's unzip. Wine has none: there
// the archive is read by libzip alone, every CRC checked.
bool UnzipTestPasses(const fs::path& archive) {
#ifdef _WIN32
  return ReadZip(archive).error.empty();
#else
  // unzip -t tests every entry quietly; exit status 0 means all of them passed.
  return std::system(("unzip -tqq '" + archive.string() + "' >/dev/null 2>&1").c_str()) == 0;
#endif
}

// A package on disk: "name/" makes a folder, anything else a file. Names are UTF-8.
void MakeTree(const fs::path& root, const std::map<std::string, std::string>& tree) {
  // Folders are made even when empty, and a file's parent folders are made before it is written,
  // so entries need no particular order.
  for (const auto& [name, data] : tree) {
    const fs::path at = root / test::PathOfUtf8(name);
    if (name.ends_with('/')) {
      fs::create_directories(at);
    } else {
      fs::create_directories(at.parent_path());
      WriteFile(at, data);
    }
  }
}

// Alternating 4096-byte blocks: bytes 0 to 4095 repeat a 16-byte text pattern, 4096 to 8191 are
// random, and so on; the same seed gives the same bytes.
std::string Noise(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // Half text, half noise, so the compressor has something to find and something not to.
    s[i] = (i / 4096) % 2 ? static_cast<char>(rng()) : "<p>picture </p>\n"[i % 16];
  }
  return s;
}

// Records each progress call in order, 'F' for a file's percent, 'T' for the total.
class Recorder : public ExportProgress {
 public:
  void FilePercentDone(int percent) override { calls.push_back({'F', percent}); }
  void TotalPercentDone(int percent) override { calls.push_back({'T', percent}); }
  std::vector<std::pair<char, int>> calls;
};

// DerivePackagePaths splits at the last '/', keeping the slash in dir, and takes the extension
// from the last dot of the file name. It removes every copy of that extension from the name to get
// stem, so "a.csvx.csv" loses both ".csv" and becomes "ax"; folder is dir plus stem. The match
// keeps letter case, so ".CSV" stays. A dot in a folder name gives no extension, and an empty path
// gives empty fields.
TEST(PackageExport, DerivesNamesFromThePackagePath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* extension;
    const char* stem;
    const char* folder;
  };
  const Case cases[] = {
      {"/home/s/shop.csv", "/home/s/", ".csv", "shop", "/home/s/shop"},
      {"/home/s/b.csv.csv", "/home/s/", ".csv", "b", "/home/s/b"},     // every occurrence goes
      {"/home/s/a.csvx.csv", "/home/s/", ".csv", "ax", "/home/s/ax"},  // also inside the name
      {"/home/s/shop.CSV.csv", "/home/s/", ".csv", "shop.CSV", "/home/s/shop.CSV"},
      {"shop.csv", "", ".csv", "shop", "shop"},
      {"/home/s.d/shop", "/home/s.d/", "", "shop", "/home/s.d/shop"},
      {"/home/s/.csv", "/home/s/", ".csv", "", "/home/s/"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    const PackagePaths p = DerivePackagePaths(c.path);
    EXPECT_EQ(p.csv, c.path);
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.extension, c.extension) << c.path;
    EXPECT_EQ(p.stem, c.stem) << c.path;
    EXPECT_EQ(p.folder, c.folder) << c.path;
  }
}

// Entry names are relative to the CSV's folder; the package folder has no entry of its own while
// "shop/sub/" has one, and every file entry is deflated.
TEST(PackageExport, PacksTheCsvAndItsFolder) {
  TempDir dir;
  MakeTree(dir.path(), {{"shop.csv", "csv data"}, {"shop/a.jpg", "picture a"}, {"shop/sub/b.jpg", "picture b"}});
  const fs::path zip = dir / "out.zip";
  Recorder progress;

  const ExportResult r = ExportPackage((dir / "shop.csv").string(), zip, false, &progress);
  ASSERT_EQ(r.status, ExportStatus::Done) << text::Utf8FromGbk(r.message);
  EXPECT_EQ(r.message, G("制作数据包成功完成。"));

  const ZipContent z = ReadZip(zip);
  ASSERT_EQ(z.error, "");
  EXPECT_EQ(z.Names(), (std::set<std::string>{"shop.csv", "shop/a.jpg", "shop/sub/", "shop/sub/b.jpg"}));
  EXPECT_EQ(z.files.at("shop.csv"), "csv data");
  EXPECT_EQ(z.files.at("shop/sub/b.jpg"), "picture b");
  EXPECT_TRUE(z.allDeflated);
  EXPECT_TRUE(UnzipTestPasses(zip));

  // Progress: whole percents, the total never going back, and a final total of 100.
  ASSERT_FALSE(progress.calls.empty());
  int lastTotal = 0;
  for (const auto& [kind, percent] : progress.calls) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    if (kind == 'T') {
      EXPECT_GE(percent, lastTotal);
      lastTotal = percent;
    }
  }
  EXPECT_EQ(progress.calls.back(), std::make_pair('T', 100));
  // Three files were packed, the CSV and two pictures, so each reports 100 once.
  EXPECT_EQ(std::count(progress.calls.begin(), progress.calls.end(), std::make_pair('F', 100)), 3);
}

// The folder follows the stem, so "b.csv.csv" packs "b" and ignores "b.csv". Empty sub-folders get
// entries, names starting with a dot are left out at any depth, an archive written into the folder
// is not packed into itself, and Chinese names are listed under their UTF-8 form. The third
// argument true allows replacing an existing archive.
TEST(PackageExport, SelectsTheRightFiles) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> tree;
    const char* csv;
    const char* archive;  // relative to the temporary folder
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"every occurrence of the extension is removed",
       {{"b.csv.csv", "x"}, {"b/p.jpg", "p"}, {"b.csv/q.jpg", "q"}},
       "b.csv.csv",
       "out.zip",
       {"b.csv.csv", "b/p.jpg"}},
      {"empty folder", {{"shop.csv", "x"}, {"shop/", ""}}, "shop.csv", "out.zip", {"shop.csv"}},
      {"empty sub-folders still get entries",
       {{"shop.csv", "x"}, {"shop/a/b/", ""}},
       "shop.csv",
       "out.zip",
       {"shop.csv", "shop/a/", "shop/a/b/"}},
      {"hidden files and folders are left out",
       {{"shop.csv", "x"}, {"shop/.hidden", "h"}, {"shop/.cache/c.jpg", "c"}, {"shop/v.jpg", "v"}},
       "shop.csv",
       "out.zip",
       {"shop.csv", "shop/v.jpg"}},
      {"an archive inside the folder is not packed into itself",
       {{"shop.csv", "x"}, {"shop/a.jpg", "a"}, {"shop/pack.zip", "old archive"}},
       "shop.csv",
       "shop/pack.zip",
       {"shop.csv", "shop/a.jpg"}},
      {"Chinese names",
       {{"宝贝.csv", "x"}, {"宝贝/图片/一.jpg", "1"}},
       "宝贝.csv",
       "数据包.zip",
       {"宝贝.csv", "宝贝/图片/", "宝贝/图片/一.jpg"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    MakeTree(dir.path(), c.tree);
    const fs::path archive = dir.path() / test::PathOfUtf8(c.archive);
    const ExportResult r = ExportPackage(test::Utf8Path(dir.path() / test::PathOfUtf8(c.csv)), archive, true);
    ASSERT_EQ(r.status, ExportStatus::Done) << c.name << ": " << text::Utf8FromGbk(r.message);
    const ZipContent z = ReadZip(archive);
    EXPECT_EQ(z.error, "") << c.name;
    EXPECT_EQ(z.Names(), c.expected) << c.name;
    EXPECT_TRUE(UnzipTestPasses(archive)) << c.name;
  }
}

// Incomplete covers these cases: the CSV or the folder named after its stem is missing, a file
// stands where that folder should be, or the stem is empty. The message is fixed and no archive is
// created.
TEST(PackageExport, RefusesAnIncompletePackage) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> tree;
    const char* csv;
  };
  const Case cases[] = {
      {"no folder", {{"shop.csv", "x"}}, "shop.csv"},
      {"a file where the folder should be", {{"shop.csv", "x"}, {"shop", "not a folder"}}, "shop.csv"},
      {"b.csv.csv with only the folder b.csv", {{"b.csv.csv", "x"}, {"b.csv/", ""}}, "b.csv.csv"},
      {"no CSV file", {{"shop/a.jpg", "a"}}, "shop.csv"},
      {"a name that is only the extension", {{".csv", "x"}, {"a.jpg", "a"}}, ".csv"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    MakeTree(dir.path(), c.tree);
    const ExportResult r = ExportPackage((dir / c.csv).string(), dir / "out.zip", true);
    EXPECT_EQ(r.status, ExportStatus::Incomplete) << c.name;
    EXPECT_EQ(r.message, G("数据包不完整，完整数据包包括一个csv文件和一个同名文件夹")) << c.name;
    EXPECT_FALSE(fs::exists(dir / "out.zip")) << c.name;
  }
  EXPECT_EQ(ExportPackage("", "out.zip", true).status, ExportStatus::Incomplete);
}

// Without leave to replace, the earlier file is untouched; with it, the archive is rewritten.
TEST(PackageExport, ExistingArchiveIsReplacedOnlyWhenAllowed) {
  TempDir dir;
  MakeTree(dir.path(), {{"shop.csv", "x"}, {"shop/a.jpg", "a"}, {"out.zip", "earlier file"}});
  const std::string csv = (dir / "shop.csv").string();

  ExportResult r = ExportPackage(csv, dir / "out.zip", false);
  EXPECT_EQ(r.status, ExportStatus::ArchiveExists);
  EXPECT_EQ(r.message, G("数据包已经存在是否覆盖"));
  EXPECT_EQ(ReadFile(dir / "out.zip"), "earlier file");

  r = ExportPackage(csv, dir / "out.zip", true);
  ASSERT_EQ(r.status, ExportStatus::Done) << text::Utf8FromGbk(r.message);
  EXPECT_EQ(ReadZip(dir / "out.zip").Names(), (std::set<std::string>{"shop.csv", "shop/a.jpg"}));

  // Never over the package's own CSV file, even when told to replace.
  r = ExportPackage(csv, csv, true);
  EXPECT_EQ(r.status, ExportStatus::Failed);
  EXPECT_EQ(ReadFile(csv), "x");
}

// One entry as the central directory and its local header hold it.
struct RawEntry {
  std::string name;  // the header's name bytes
  // Bit 11 (0x0800) of the general-purpose flags, set when the name is UTF-8.
  bool utf8Flag = false;
  std::map<uint16_t, std::string> extra;  // by id
  bool localAgrees = false;               // the local header has the same name, flag and fields
};

// Walks the block as records of a little-endian 2-byte id, a 2-byte length and that many data
// bytes, stopping when fewer than four bytes remain; a repeated id keeps its last data. Bytes 75
// 70 06 00 plus six data bytes give id 0x7075 and the next record at offset 10.
std::map<uint16_t, std::string> ExtraFields(std::string_view bytes) {
  std::map<uint16_t, std::string> fields;
  const auto le16 = [&](size_t at) { return static_cast<uint16_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4 + le16(at + 2))
    fields[le16(at)] = std::string(bytes.substr(at + 4, le16(at + 2)));
  return fields;
}

// Takes the end-of-central-directory record as the file's last 22 bytes, so the archive must carry
// no comment, and starts at the offset stored at its byte 16. Each central record (0x02014b50) has
// flags at 8, name, extra and comment lengths at 28, 30 and 32, and its local header's offset at
// 42. That header (0x04034b50) is checked for the same flag bit, name and extra fields. The next
// record lies 46 bytes plus the three lengths on.
std::vector<RawEntry> CentralDirectory(const fs::path& zip) {
  const std::string z = ReadFile(zip);
  const auto le16 = [&](size_t at) { return size_t(uint8_t(z[at]) | uint8_t(z[at + 1]) << 8); };
  const auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
  std::vector<RawEntry> entries;
  const size_t endRecord = z.size() - 22;
  for (size_t at = le32(endRecord + 16); at < endRecord && le32(at) == 0x02014b50;) {
    const size_t nameLen = le16(at + 28), extraLen = le16(at + 30), commentLen = le16(at + 32);
    RawEntry e;
    e.name = z.substr(at + 46, nameLen);
    e.utf8Flag = le16(at + 8) & 0x0800;
    e.extra = ExtraFields(std::string_view(z).substr(at + 46 + nameLen, extraLen));
    const size_t local = le32(at + 42);
    const size_t localNameLen = le16(local + 26);
    e.localAgrees = le32(local) == 0x04034b50 && ((le16(local + 6) & 0x0800) != 0) == e.utf8Flag &&
                    z.substr(local + 30, localNameLen) == e.name &&
                    ExtraFields(std::string_view(z).substr(local + 30 + localNameLen, le16(local + 28))) == e.extra;
    entries.push_back(std::move(e));
    at += 46 + nameLen + extraLen + commentLen;
  }
  return entries;
}

// The 0x7075 field: version 1, the CRC of the header's name, the UTF-8 name.
std::string UnicodePathField(const std::string& headerName, const std::string& utf8) {
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(headerName.data()), static_cast<uInt>(headerName.size())));
  std::string field(1, '\x01');
  // Least significant byte first: a CRC of 0x11223344 is written 44 33 22 11.
  for (int i = 0; i < 4; ++i) field.push_back(static_cast<char>(crc >> (8 * i) & 0xFF));
  return field + utf8;
}

// Names as older Chinese unpackers read them (code page 936, no UTF-8 flag),
// with the Unicode path field for the others; a name the code page cannot
// hold stays UTF-8 with the flag.
TEST(PackageExport, EntryNamesInTheCodePageWithTheirUnicodePath) {
  TempDir dir;
  MakeTree(dir.path(), {{"店铺.csv", "csv"},
                        {"店铺/图片一.jpg", "a"},
                        {"店铺/子目录/b.jpg", "b"},
                        {"店铺/😀.jpg", "c"},
                        {"店铺/€.jpg", "d"}});
  const fs::path zip = dir / "out.zip";
  const ExportResult r = ExportPackage((dir / "店铺.csv").string(), zip, false);
  ASSERT_EQ(r.status, ExportStatus::Done) << text::Utf8FromGbk(r.message);

  const std::string shop = "\xB5\xEA\xC6\xCC";  // "店铺" in code page 936
  struct Expected {
    std::string utf8, stored;
    bool flag;
  };
  // Names GBK can hold are stored in it, without the flag and with the 0x7075 field; names with
  // characters it lacks stay UTF-8, flagged, with no field.
  const Expected expected[] = {
      {"店铺.csv", shop + ".csv", false},
      {"店铺/图片一.jpg", shop + "/\xCD\xBC\xC6\xAC\xD2\xBB.jpg", false},
      {"店铺/子目录/", shop + "/\xD7\xD3\xC4\xBF\xC2\xBC/", false},
      {"店铺/子目录/b.jpg", shop + "/\xD7\xD3\xC4\xBF\xC2\xBC/b.jpg", false},
      {"店铺/€.jpg", "店铺/€.jpg", true},  // GBK readers lack it
      {"店铺/😀.jpg", "店铺/😀.jpg", true},
  };
  std::map<std::string, RawEntry> raw;
  for (auto& e : CentralDirectory(zip)) raw[e.name] = e;
  // Six entries: the CSV and five under the package folder, one of them the sub-folder; the
  // package folder has no entry of its own.
  ASSERT_EQ(raw.size(), std::size(expected));
  for (const auto& x : expected) {
    SCOPED_TRACE(x.utf8);
    ASSERT_EQ(raw.count(x.stored), 1u);
    const RawEntry& e = raw[x.stored];
    EXPECT_EQ(e.utf8Flag, x.flag);
    EXPECT_TRUE(e.localAgrees);
    if (x.flag)
      EXPECT_EQ(e.extra.count(0x7075), 0u);
    else
      EXPECT_EQ(e.extra.count(0x7075) ? e.extra.at(0x7075) : "", UnicodePathField(x.stored, x.utf8));
  }

  // Readers that take the Unicode path: libzip (checking every CRC) and Info-ZIP's unzip.
  std::set<std::string> names;
  for (const auto& x : expected) names.insert(x.utf8);
  const ZipContent z = ReadZip(zip);
  ASSERT_EQ(z.error, "");
  EXPECT_EQ(z.Names(), names);
  EXPECT_EQ(z.files.at("店铺/图片一.jpg"), "a");
  EXPECT_TRUE(UnzipTestPasses(zip));
  const fs::path listing = dir / "listing.txt";
  // LC_ALL=C.UTF-8 makes unzip print names as UTF-8, so each name found in the listing shows unzip
  // read the Unicode path field or the flag.
  ASSERT_EQ(std::system(("LC_ALL=C.UTF-8 unzip -l '" + zip.string() + "' >'" + listing.string() + "'").c_str()), 0);
  const std::string listed = ReadFile(listing);
  for (const auto& name : names) EXPECT_NE(listed.find(name), std::string::npos) << name << "\n" << listed;

  // A reader told the code page, which knows nothing of the Unicode path.
  if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") == 0) {
    const fs::path script = dir / "names.py";
    WriteFile(script,
              "import sys, zipfile\n"
              "with zipfile.ZipFile(sys.argv[1], metadata_encoding='gbk') as z:\n"
              "    sys.stdout.buffer.write('\\n'.join(sorted(z.namelist())).encode('utf-8'))\n");
    const fs::path out = dir / "python.txt";
    ASSERT_EQ(std::system(("python3 '" + script.string() + "' '" + zip.string() + "' >'" + out.string() + "'").c_str()),
              0);
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : "\n") + name;
    EXPECT_EQ(ReadFile(out), joined);
  }
}

// Each case spoils the package folder or aims the archive at a missing folder. A dangling link
// whose target lies inside the package fails the export, unlike one leading outside in the next
// test. The message starts with the fixed prefix and holds the system's error text. The earlier
// out.zip keeps its content and no temporary file is left. The unreadable-picture case is added
// only when test::ReadsEverything() is false.
TEST(PackageExport, FailureIsReportedAndLeavesNothingBroken) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    const char* archive;
    std::string expectedText;  // part of the error's own text
  };
  std::vector<Case> cases = {
      {"a link whose file is gone", [](const fs::path& f) { fs::create_symlink(f / "gone.jpg", f / "b.jpg"); },
       "out.zip", "No such file or directory"},
      {"the archive's folder does not exist", [](const fs::path&) {}, "nowhere/out.zip",
       "无法创建文件，请检查文件夹是否存在、是否有写入权限。详细信息：Cannot create file"},
  };
  if (!test::ReadsEverything()) {
    cases.push_back({"an unreadable picture",
                     [](const fs::path& f) {
                       WriteFile(f / "b.jpg", "b");
                       fs::permissions(f / "b.jpg", fs::perms::none);
                     },
                     "out.zip", "Permission denied"});
  }
  for (const auto& c : cases) {
    TempDir dir;
    MakeTree(dir.path(), {{"shop.csv", "x"}, {"shop/a.jpg", "a"}, {"out.zip", "earlier file"}});
    c.spoil(dir / "shop");
    const ExportResult r = ExportPackage((dir / "shop.csv").string(), dir / c.archive, true);
    EXPECT_EQ(r.status, ExportStatus::Failed) << c.name;
    EXPECT_TRUE(r.message.starts_with(G("程序出现异常，内容："))) << c.name;
    EXPECT_NE(text::Utf8FromGbk(r.message).find(c.expectedText), std::string::npos)
        << c.name << ": " << text::Utf8FromGbk(r.message);
    EXPECT_EQ(ReadFile(dir / "out.zip"), "earlier file") << c.name;
    // No temporary file is left beside the archive.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"out.zip", "shop", "shop.csv"})) << c.name;
  }
}

// A symbolic link at `at` to `to` (relative to the link's folder unless
// absolute); on Windows a folder's link is marked as one.

// What a link or a name could bring in from the rest of the disk, or put
// outside the folder on another system. The package lies in "pkg", beside a
// secret of the seller's; "shop" may itself be a link to the real folder.
TEST(PackageExport, LeavesOutLinksThatLeaveThePackageAndNamesThatAreAPath) {
  using Reason = LeftOutFile::Reason;
  struct Case {
    const char* name;
    // make gets the package folder and the folder holding "pkg", the outside where the secret
    // lies.
    std::function<void(const fs::path& shop, const fs::path& outside)> make;
    std::map<std::string, std::string> packed;  // besides shop.csv and shop/a.jpg
    std::vector<std::pair<std::string, Reason>> leftOut;
  };
  test::Links* links = nullptr;  // the case's own
  const auto link = [&](const fs::path& to, const fs::path& at) { links->Make(to, at); };
  // Links whose target resolves outside the package folder, directly, through another link or
  // dangling, are left out as LinkLeavesPackage. Links staying inside are packed under the link's
  // name with the target's bytes. When the package folder is itself a link, the folder it resolves
  // to is the package. A name with a backslash is NameIsAPath, and a folder so named is left out
  // with its content. A temporary of this process's export is skipped silently.
  std::vector<Case> cases = {
      {"absolute link to a file outside",
       [&](const fs::path& shop, const fs::path& out) { link(out / "secret", shop / "passwd"); },
       {},
       {{"shop/passwd", Reason::LinkLeavesPackage}}},
      {"relative link up and out",
       [&](const fs::path& shop, const fs::path&) { link("../../secret", shop / "up.jpg"); },
       {},
       {{"shop/up.jpg", Reason::LinkLeavesPackage}}},
      {"link to a folder outside",
       [&](const fs::path& shop, const fs::path& out) { link(out, shop / "home"); },
       {},
       {{"shop/home", Reason::LinkLeavesPackage}}},
      {"outside through a link inside",
       [&](const fs::path& shop, const fs::path& out) {
         link(out / "secret", shop / "hop");
         link("hop", shop / "b.jpg");
       },
       {},
       {{"shop/b.jpg", Reason::LinkLeavesPackage}, {"shop/hop", Reason::LinkLeavesPackage}}},
      {"a dangling link outside is left out, not a failure",
       [&](const fs::path& shop, const fs::path& out) { link(out / "gone", shop / "g.jpg"); },
       {},
       {{"shop/g.jpg", Reason::LinkLeavesPackage}}},
      {"links inside are packed as their file",
       [&](const fs::path& shop, const fs::path&) {
         fs::create_directories(shop / "sub");
         link("a.jpg", shop / "same.jpg");
         link("../a.jpg", shop / "sub/up.jpg");
       },
       {{"shop/same.jpg", "picture a"}, {"shop/sub/", ""}, {"shop/sub/up.jpg", "picture a"}},
       {}},
      {"a package folder that is itself a link",
       [&](const fs::path& shop, const fs::path& out) {
         fs::create_directories(out / "real");
         fs::rename(shop / "a.jpg", out / "real/a.jpg");
         fs::remove(shop);
         link(out / "real", shop);
         link(out / "real/a.jpg", out / "real/again.jpg");
       },
       {{"shop/again.jpg", "picture a"}},
       {}},
      {"backslashes: a path on another system",
       [&](const fs::path& shop, const fs::path&) {
         WriteFile(shop / "up\\..\\..\\evil.jpg", "e");
         fs::create_directories(shop / "x\\y");
         WriteFile(shop / "x\\y/in.jpg", "i");
       },
       {},
       {{"shop/up\\..\\..\\evil.jpg", Reason::NameIsAPath}, {"shop/x\\y", Reason::NameIsAPath}}},
      {"a temporary of an export in progress",
       [&](const fs::path& shop, const fs::path&) {
         WriteFile(shop / ("out.zip.kestrum-partial-" + std::to_string(::getpid()) + "_1"), "t");
       },
       {},
       {}},
  };
#ifdef _WIN32
  // A name with a backslash is a path here.
  std::erase_if(cases, [](const Case& c) { return std::string_view(c.name).starts_with("backslashes"); });
  // Wine lists no dangling link at all: nothing to pack and nothing to tell.
  if (test::RunsUnderWine())
    std::erase_if(cases, [](const Case& c) { return std::string_view(c.name).starts_with("a dangling link"); });
  // Outside Wine a probe link is made first and the test skipped if that throws, since Windows may
  // refuse symbolic links to an ordinary user.
  if (!test::RunsUnderWine()) {
    TempDir probe;
    WriteFile(probe / "a", "a");
    try {
      test::Links probeLinks;
      probeLinks.Make("a", probe / "b");
    } catch (const std::exception&) {
      GTEST_SKIP() << "this system makes no symbolic links for this user";
    }
  }
#endif
  for (const auto& c : cases) {
    TempDir dir;
    test::Links caseLinks;
    // The case lambdas reach caseLinks through links, captured by reference, so it must be set
    // before c.make runs.
    links = &caseLinks;
    MakeTree(dir.path(), {{"secret", "the seller's secret"}, {"pkg/shop.csv", "x"}, {"pkg/shop/a.jpg", "picture a"}});
    c.make(dir / "pkg/shop", dir.path());
    const fs::path zip = dir / "out.zip";
    const ExportResult r = ExportPackage((dir / "pkg/shop.csv").string(), zip, true);
    ASSERT_EQ(r.status, ExportStatus::Done) << c.name << ": " << text::Utf8FromGbk(r.message);

    const ZipContent z = ReadZip(zip);
    EXPECT_EQ(z.error, "") << c.name;
    std::map<std::string, std::string> expected = c.packed;
    expected["shop.csv"] = "x";
    expected["shop/a.jpg"] = "picture a";
    std::map<std::string, std::string> got = z.files;
    for (const auto& d : z.dirs) got[d] = "";
    EXPECT_EQ(got, expected) << c.name;

    std::vector<std::pair<std::string, Reason>> leftOut;
    // The expected message is the success text, then one line per left-out name with its reason's
    // wording, in the case's order.
    std::string lines = G("制作数据包成功完成。");
    for (const auto& f : r.leftOut) leftOut.push_back({f.name, f.reason});
    for (const auto& [name, reason] : c.leftOut)
      lines +=
          G("\n未打包：") + name +
          G(reason == Reason::LinkLeavesPackage ? "（链接指向数据包文件夹以外）" : "（名称在其他系统中会被读作路径）");
    EXPECT_EQ(leftOut, c.leftOut) << c.name;
    EXPECT_EQ(r.message, lines) << c.name;
  }
}

// The package's own names start every entry: when they are a path, nothing is written.
TEST(PackageExport, RefusesAPackageWhoseNameIsAPath) {
  struct Case {
    const char* csv;
    const char* folder;
  };
  const Case cases[] = {
      {"...csv", nullptr},  // its folder ".." is the parent: entries "../..."
      {"x\\..\\shop.csv", "x\\..\\shop"},
      {"C:shop.csv", "C:shop"},
  };
  // For "...csv", removing ".csv" leaves the stem "..", so entries would begin "../"; backslash
  // and drive-letter names are paths elsewhere. Each export fails with the English phrase in its
  // message and writes no archive.
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directories(dir / "in");
    WriteFile(dir / "in" / c.csv, "x");
    if (c.folder) {
      fs::create_directories(dir / "in" / c.folder);
      WriteFile(dir / "in" / c.folder / "a.jpg", "a");
    }
    const ExportResult r = ExportPackage((dir / "in" / c.csv).string(), dir / "out.zip", true);
    EXPECT_EQ(r.status, ExportStatus::Failed) << c.csv;
    EXPECT_NE(r.message.find("would be read as a path"), std::string::npos) << text::Utf8FromGbk(r.message);
    EXPECT_FALSE(fs::exists(dir / "out.zip")) << c.csv;
  }
}

// An export killed half-way leaves its temporary file (and the one libzip
// writes through it); the next export of that archive removes those whose
// writer is gone and leaves those of a writer still at work.
TEST(PackageExport, RemovesTemporariesOfExportsThatAreGone) {
  TempDir dir;
  // A temporary is named from the archive, ".kestrum-partial-", the writer's process number and a
  // counter; libzip's own one adds a suffix. Both of the gone writer are removed, while this
  // process's own and a name of another pattern stay. It needs /proc to find the limit.
  MakeTree(dir.path(), {{"shop.csv", "x"}, {"shop/a.jpg", "a"}});
  // No process can have a number above the system's largest one.
  const std::string beyondLast = std::to_string(std::stol(ReadFile("/proc/sys/kernel/pid_max")) + 1);
  const std::string gone[] = {"out.zip.kestrum-partial-" + beyondLast + "_7",
                              "out.zip.kestrum-partial-" + beyondLast + "_7.Ab3xYz"};
  const std::string kept[] = {"out.zip.kestrum-partial-" + std::to_string(::getpid()) + "_7",
                              "out.zip.part" + beyondLast + "_7"};  // not ours
  for (const auto& name : gone) WriteFile(dir / name, "half");
  for (const auto& name : kept) WriteFile(dir / name, "half");
  ASSERT_EQ(ExportPackage((dir / "shop.csv").string(), dir / "out.zip", false).status, ExportStatus::Done);
  for (const auto& name : gone) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

// Files cut into many chunks, in every size around a chunk boundary, with
// few or many chunks in flight: the pieces must join up to the right bytes.
TEST(PackageExport, ChunkedCompressionRoundTrips) {
  constexpr size_t kChunk = 40000;  // just above deflate's 32 KiB window
  TempDir dir;
  std::map<std::string, std::string> tree = {{"p.csv", Noise(100, 1)}};
  // Sizes 0, 1, 39999, 40000, 40001 and 200007, the last five full chunks plus 7 bytes; each file
  // has its own seed, 10 plus its index.
  const size_t sizes[] = {0, 1, kChunk - 1, kChunk, kChunk + 1, 5 * kChunk + 7};
  for (size_t i = 0; i < std::size(sizes); ++i) tree["p/f" + std::to_string(i)] = Noise(sizes[i], 10 + i);
  MakeTree(dir.path(), tree);

  // The rows differ in o.threads and o.chunksInFlight, which the failure messages print, and the
  // last replaces kChunk with 1 MiB, more than any file holds.
  const ParallelDeflate::Options options[] = {
      {6, 1, kChunk, 1},
      {6, 2, kChunk, 3},
      {6, 4, kChunk, 0},
      {6, 0, 1u << 20, 0},
  };
  for (const auto& o : options) {
    const fs::path zip = dir / "out.zip";
    const ExportResult r = ExportPackage((dir / "p.csv").string(), zip, true, nullptr, o);
    ASSERT_EQ(r.status, ExportStatus::Done) << text::Utf8FromGbk(r.message);
    const ZipContent z = ReadZip(zip);
    ASSERT_EQ(z.error, "") << "threads " << o.threads << ", in flight " << o.chunksInFlight;
    // Every file, the CSV included, must come back byte for byte in each configuration.
    for (const auto& [name, data] : tree) {
      ASSERT_TRUE(z.files.count(name)) << name;
      EXPECT_EQ(z.files.at(name), data) << name << ", threads " << o.threads;
    }
    EXPECT_TRUE(UnzipTestPasses(zip));
  }
}

}  // namespace
}  // namespace kestrum
