#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestSupport.h"
#include "moving/PictureAddress.h"
#include "moving/ServiceRequests.h"
#include "platform/TextCodec.h"

namespace kestrum {
namespace {

// The upload opens the file the move checked: a picture in a folder with a
// Chinese name, addressed as a seller's description addresses it (a drive
// path on Windows, a path below the root elsewhere), is found by both.
TEST(LocalPicture, TheUploadOpensTheFileTheMoveChecked) {
  test::TempDir dir;
  const std::filesystem::path folder = dir.path() / std::filesystem::path(u8"店铺 图片");
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / std::filesystem::path(u8"宝贝.png");
  std::ofstream(file, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

  const std::u8string absolute = file.generic_u8string();
  std::string rest(absolute.begin(), absolute.end());
  if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);  // "file:///" holds the root's slash
  rest = text::GbkFromUtf8(rest);

  const LocalPicture checked = LocalPictureFor("file:///" + rest);
  EXPECT_EQ(LocalFileOf(rest), checked.file);
  const OpenedPicture opened = OpenLocalPicture(LocalFileOf(rest));
  EXPECT_GE(opened.fd(), 0) << LocalFileOf(rest).generic_string();
  EXPECT_EQ(opened.refusal(), LocalRefusal::None);
}

}  // namespace
}  // namespace kestrum
