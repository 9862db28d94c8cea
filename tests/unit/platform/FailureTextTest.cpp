/*
 * Checks how file errors map onto failure kinds, and how each kind becomes the GBK sentence shown
 * to the seller: the kind's fixed Chinese lead, then the system's own detail. Sentences are
 * converted back to UTF-8 before comparing, so the expected text can stay readable here.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "TestSupport.h"
#include "platform/AtomicFile.h"
#include "platform/FailureText.h"
#include "platform/TextCodec.h"

namespace kestrum {
namespace {

using platform::FailureKind;

TEST(FailureText, FileErrorsByKind) {
  const std::pair<int, FailureKind> cases[] = {
      {ENOSPC, FailureKind::DiskFull},         {EFBIG, FailureKind::DiskFull},
      {ENOENT, FailureKind::CannotCreateFile}, {EACCES, FailureKind::CannotCreateFile},
      {EROFS, FailureKind::CannotCreateFile},  {EIO, FailureKind::File},
  };
#ifdef EDQUOT  // no quotas on Windows
  // A quota running out is reported the same way as a full disk.
  EXPECT_EQ(platform::FileFailureKind(EDQUOT), FailureKind::DiskFull);
#endif
  for (const auto& [err, kind] : cases) EXPECT_EQ(platform::FileFailureKind(err), kind) << err;

  const std::string full =
      text::Utf8FromGbk(platform::DescribeFailure(FailureKind::DiskFull, "No space left on device"));
  EXPECT_EQ(full, "磁盘空间不足，文件没有写完。详细信息：No space left on device");
  // With an empty detail, the sentence stops at its full stop and has no detail part after it.
  EXPECT_EQ(text::Utf8FromGbk(platform::DescribeFailure(FailureKind::Network, "")), "网络通信失败。");
}

TEST(FailureText, AFileThatCannotBeCreatedSaysSoInChinese) {
  test::TempDir dir;
  try {
    platform::WriteFileAtomically(dir / "no-such-folder" / "shop.csv", {"x"});
    FAIL() << "written";
  } catch (const platform::FailureError& e) {
    const std::string told = e.what();
    EXPECT_EQ(e.kind(), FailureKind::CannotCreateFile);
    // An rfind at position 0 is a prefix test: the kind's sentence comes first, followed by the
    // writer's own "Cannot create file" text.
    EXPECT_EQ(told.rfind("无法创建文件，请检查文件夹是否存在、是否有写入权限。详细信息：Cannot create file", 0), 0u)
        << told;
    EXPECT_NE(told.find("No such file or directory"), std::string::npos) << told;
  }
}

}  // namespace
}  // namespace kestrum
