/*
 * Checks that the JPEG decoder returns packed RGB pixels of three bytes each. It throws
 * std::runtime_error for an empty input, another format's header and a three-byte fragment.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/JpegImage.h"

namespace kestrum::platform {
namespace {

TEST(JpegImage, DecodesAPagePicture) {
  const RgbImage image = DecodeJpeg(test::ReadFile(KESTRUM_ASSETS_DIR "/pictures/banner-package.jpg"));
  EXPECT_EQ(image.width, 797);
  EXPECT_EQ(image.height, 56);
  EXPECT_EQ(image.rgb.size(), 797u * 56u * 3u);
}

TEST(JpegImage, RejectsWhatIsNoJpeg) {
  for (const std::string bytes : {std::string(), std::string("GIF89a..."), std::string("\xFF\xD8\xFF", 3)})
    EXPECT_THROW(DecodeJpeg(bytes), std::runtime_error) << bytes.size();
}

}  // namespace
}  // namespace kestrum::platform
