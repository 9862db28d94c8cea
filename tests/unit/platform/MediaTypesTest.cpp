/*
 * Checks the extension-to-media-type lookup built from a mime.types-style table and globs files.
 * The first table wins over the globs, and within the table the first line naming an extension
 * wins. Anything unmatched falls back to application/octet-stream. The later tests cover the older
 * globs format, missing files and the system's own tables.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/MediaTypes.h"

namespace kestrum {
namespace {

TEST(MediaTypes, FirstTableThenSecondThenTheFallback) {
  test::TempDir dir;
  test::WriteFile(dir / "mime.types",
                  "# comment\n"
                  "image/x-first\tjpg jpeg\n"
                  "image/x-later\tjpg\n"
                  "text/plain\ttxt\n");
  test::WriteFile(dir / "globs2",
                  "# comment\n"
                  "80:image/x-second:*.jpg\n"
                  "60:image/x-only-second:*.kst\n"
                  "50:image/x-lighter:*.kst\n"
                  "50:text/x-matlab:*.m:cs\n"
                  "50:application/x-pattern:*.so.[0-9]*\n"
                  "50:text/x-readme:README\n");
  const MediaTypeTable table(dir / "mime.types", {dir / "globs2"});
  struct Case {
    const char* path;
    const char* type;
  };
  // Only the last extension of a file name counts, and case is ignored. Of the two .kst globs, the
  // weight 60 line wins over the 50 one. Whole-name and pattern globs such as README and
  // *.so.[0-9]* match nothing, and an extension on a folder does not count.
  const Case cases[] = {
      {"C:/shop pics/a b.jpg", "image/x-first"},
      {"a.JPG", "image/x-first"},
      {"a.txt", "text/plain"},
      {"a.kst", "image/x-only-second"},
      {"a.KST", "image/x-only-second"},
      {"a.m", "text/x-matlab"},
      {"a.unknown", "application/octet-stream"},
      {"no extension", "application/octet-stream"},
      {"trailing dot.", "application/octet-stream"},
      {"folder.jpg/file", "application/octet-stream"},
      {"folder.jpg\\file", "application/octet-stream"},
      {"lib.so.1", "application/octet-stream"},
      {"README", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(table.Lookup(c.path), c.type) << c.path;
}

TEST(MediaTypes, OlderGlobsFormatAndMissingFiles) {
  test::TempDir dir;
  test::WriteFile(dir / "globs", "image/x-old:*.kst\n");
  // A missing file in the globs list is skipped, and the next one is still read.
  const MediaTypeTable table(dir / "none", {dir / "missing-globs2", dir / "globs"});
  EXPECT_EQ(table.Lookup("a.kst"), "image/x-old");
  // With no files at all, every lookup gives the fallback.
  EXPECT_EQ(MediaTypeTable(dir / "none", {}).Lookup("a.jpg"), "application/octet-stream");
}

TEST(MediaTypes, SystemTablesKnowCommonPictures) {
  EXPECT_EQ(GetMimeType("C:/pics/a.JPG"), "image/jpeg");
  EXPECT_EQ(GetMimeType("a.png"), "image/png");
  EXPECT_EQ(GetMimeType("a.kestrumzz"), "application/octet-stream");
}

}  // namespace
}  // namespace kestrum
