#include <gtest/gtest.h>
#include <zip.h>

#include <set>
#include <string>
#include <vector>

#include "Links.h"
#include "TestSupport.h"
#include "output/ZipArchiveWriter.h"
#include "platform/SystemFile.h"

namespace kestrum {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Asks to stop at its n-th question; -1 never.
class StopAt : public ExportProgress {
 public:
  explicit StopAt(int n) : n_(n) {}
  void FilePercentDone(int) override {}
  void TotalPercentDone(int) override {}
  bool StopRequested() override { return ++asked_ == n_; }

 private:
  int n_;
  int asked_ = 0;
};

// A read that fails half-way through the archive, or a stop (before the
// first piece, half-way with workers still busy ahead, with the archive
// written but not yet in place): the reason comes out, the workers stop, and
// neither a broken archive nor a temporary file is left.
TEST(ZipArchiveWriter, FailureOrStopHalfWayLeavesTheOldArchive) {
  struct Case {
    const char* name;
    bool shrink;  // the listing says f17 is longer than it has become
    int stopAt;   // 30 files of 4 pieces: 1 before writing, 2..121 per piece, 122 before the rename
    const char* expected;
  };
  const Case cases[] = {
      {"a file got shorter", true, -1, "f17\" got shorter"},
      {"stopped before the first piece", false, 1, "stopped"},
      {"stopped half-way", false, 60, "stopped"},
      {"stopped with the archive written", false, 122, "stopped"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "out.zip", "earlier file");
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < 30; ++i) {
      const std::string name = "f" + std::to_string(i);
      WriteFile(dir / name, std::string(60000, static_cast<char>('a' + i % 20)));
      entries.push_back({name, false, dir / name, c.shrink && i == 17 ? 90000u : 60000u, 0});
    }
    StopAt progress(c.stopAt);
    try {
      WriteZipArchive(entries, dir / "out.zip", true, &progress, {6, 2, 16384, 3});
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(dynamic_cast<const ExportStopped*>(&e) != nullptr, c.stopAt > 0) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_EQ(ReadFile(dir / "out.zip"), "earlier file") << c.name;
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 31u) << c.name << ": something was left beside the archive";
  }
}

// A file is packed only where it really lies in the folder the export found
// it in, as the opened file tells: a name whose way leads elsewhere by the
// time it is read (a folder on the way turned into a link after the files
// were listed) fails the export, and nothing of the other file reaches an
// archive.
TEST(ZipArchiveWriter, PacksAFileOnlyFromTheFolderItMustLieIn) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* source;  // below the scratch folder
    bool packed;
  };
  const Case cases[] = {
      {"in the package", "package/sub/a.txt", true},
      {"outside it", "outside/secret.txt", false},
      {"through a folder that became a link", "package/swapped/secret.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir / "package" / "sub");
    fs::create_directories(dir / "outside");
    WriteFile(dir / "package" / "sub" / "a.txt", "the seller's");
    WriteFile(dir / "outside" / "secret.txt", "not the package's");
    test::Links links;
    links.Make(dir / "outside", dir / "package" / "swapped");
    const fs::path within = platform::FinalPath(dir / "package");
    ASSERT_FALSE(within.empty());
    const fs::path source = dir / c.source;
    const std::vector<ArchiveEntry> entries = {{"package/x.txt", false, source, fs::file_size(source), 0, within}};
    try {
      WriteZipArchive(entries, dir / "out.zip", false);
      EXPECT_TRUE(c.packed) << "packed";
    } catch (const std::runtime_error& e) {
      EXPECT_FALSE(c.packed) << e.what();
      EXPECT_NE(std::string(e.what()).find("leads out of the package"), std::string::npos) << e.what();
    }
    EXPECT_EQ(fs::exists(dir / "out.zip"), c.packed);
  }
}

// Whatever another system's unzip would put outside the folder it unpacks
// into is refused before anything is written.
TEST(ZipArchiveWriter, RefusesNamesThatAreAPath) {
  struct Case {
    const char* name;
    bool portable;
  };
  const Case cases[] = {
      {"shop/a.jpg", true},   {"...", true},          {"shop/..a/b", true},    {"C/x", true},      {"", false},
      {"/etc/passwd", false}, {"../x", false},        {"shop/../../x", false}, {"shop/..", false}, {"./x", false},
      {"a//b", false},        {"shop\\a.jpg", false}, {"..\\x.jpg", false},    {"C:x.jpg", false}, {"c:/x", false},
  };
  TempDir dir;
  WriteFile(dir / "f", "data");
  for (const auto& c : cases) {
    EXPECT_EQ(IsPortableEntryName(c.name), c.portable) << c.name;
    if (c.portable) continue;
    EXPECT_THROW(WriteZipArchive({{c.name, false, dir / "f", 4, 0}}, dir / "out.zip", true), std::runtime_error)
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.zip")) << c.name;
  }
}

// More entries than the plain end record can count: the names are put right
// through the ZIP64 end record as well.
TEST(ZipArchiveWriter, CodePageNamesInAnArchiveOfManyEntries) {
  TempDir dir;
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 70000; ++i) entries.push_back({"d" + std::to_string(i), true});
  entries.push_back({"店铺", true});
  WriteFile(dir / "a.jpg", "a");
  entries.push_back({"店铺/图片.jpg", false, dir / "a.jpg", 1});
  const auto zip = dir / "many.zip";
  WriteZipArchive(entries, zip, false);

  int err = 0;
  zip_t* za = zip_open(zip.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  ASSERT_TRUE(za) << err;
  ASSERT_EQ(zip_get_num_entries(za, 0), 70002);
  // libzip takes the Unicode path only when its CRC matches the name's bytes.
  EXPECT_STREQ(zip_get_name(za, 70000, 0), "店铺/");
  EXPECT_STREQ(zip_get_name(za, 70001, 0), "店铺/图片.jpg");
  zip_discard(za);

  // The stored bytes are the code page's, without the UTF-8 flag, and the field's id is 0x7075.
  if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) return;
  WriteFile(dir / "last.py",
            "import struct, sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1], metadata_encoding='gbk')\n"
            "for i in z.infolist()[-2:]:\n"
            "    first = '%04x' % struct.unpack_from('<H', i.extra, 0)[0] if i.extra else '-'\n"
            "    sys.stdout.buffer.write(('%s %d %s\\n' % (i.filename, i.flag_bits & 0x800, first)).encode())\n");
  const auto out = dir / "last.txt";
  ASSERT_EQ(
      std::system(
          ("python3 '" + (dir / "last.py").string() + "' '" + zip.string() + "' >'" + out.string() + "'").c_str()),
      0);
  EXPECT_EQ(ReadFile(out), "店铺/ 0 7075\n店铺/图片.jpg 0 7075\n");
}

}  // namespace
}  // namespace kestrum
