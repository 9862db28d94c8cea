// A package whose file name the seller picked in the wizard: on Windows Qt's
// own 8-bit form of a name is the ANSI code page, which the core's file calls
// would misread, so the wizard hands the core its names through FileNames.
#include <gtest/gtest.h>

#include <chrono>

#include "TestSupport.h"
#include "app/FileNames.h"
#include "output/PackageExport.h"
#include "package/PackageFormat.h"
#include "package/PackageLoader.h"
#include "package/PackageLock.h"
#include "platform/SystemFile.h"

namespace kestrum::app {
namespace {

using test::G;

TEST(FileNames, AChineseNamedPackageLoadsLocksBacksUpAndExports) {
  const char16_t* const names[] = {
      u"店铺宝贝",   // code page 936 holds it
      u"店铺 한글",  // code page 936 cannot hold it
  };
  for (const char16_t* n : names) {
    const QString name = QString::fromUtf16(n);
    SCOPED_TRACE(name.toStdString());
    test::TempDir dir;
    const QString folder = ScreenFileName(dir.path()) + QStringLiteral("/") + name;
    const QString csv = folder + QStringLiteral(".csv");
    test::WriteFile(
        CorePath(csv),
        test::Utf16("编号\t宝贝名称\t宝贝描述\t价格\t备注_padding_so_the_line_is_longer_than_eighty_bytes\r\n"
                    "1\t连衣裙\t<img src=http://img.example/1.jpg>\t9\tx\r\n"));
    std::filesystem::create_directory(CorePath(folder));
    test::WriteFile(CorePath(folder + QStringLiteral("/主图.jpg")), "jpeg");

    RunTables tables;
    tables.csvFileName = CoreFileName(csv);
    EXPECT_EQ(ScreenFileName(std::string_view(tables.csvFileName)).toStdString(), csv.toStdString());
    ASSERT_TRUE(LoadPackage(tables));
    EXPECT_EQ(tables.baobeiCount, 1);
    EXPECT_EQ(tables.baobeiList[0].title, G("连衣裙"));

    EXPECT_TRUE(PackageLock::Try(platform::PathFromUtf8(tables.csvFileName)).has_value());
    const BackupResult backup = BackupPackage(CorePath(csv), dir / "csvbak", std::chrono::system_clock::now());
    ASSERT_TRUE(backup.ok) << backup.error;
    EXPECT_EQ(test::ReadFile(backup.copy), test::ReadFile(CorePath(csv)));

    tables.baobeiList[0].status = "1";
    SavePackage(tables);  // in place, not beside it under a mangled name
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);

    const ExportResult exported = ExportPackage(tables.csvFileName, CorePath(folder + QStringLiteral(".zip")), false);
    EXPECT_EQ(exported.status, ExportStatus::Done) << exported.message;
    EXPECT_TRUE(std::filesystem::is_regular_file(CorePath(folder + QStringLiteral(".zip"))));
  }
}

}  // namespace
}  // namespace kestrum::app
