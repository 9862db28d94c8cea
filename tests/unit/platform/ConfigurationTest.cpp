#include "platform/Configuration.h"

#include <gtest/gtest.h>

namespace kestrum::platform {
namespace {

TEST(Configuration, ReadsKeysAndKeepsDefaults) {
  const Configuration c = ParseConfiguration(
      "# photo service\n"
      "service_url = http://127.0.0.1:9000/  \r\n"
      "qq_number=12345 # support\n"
      "unknown = x\n"
      "no equals sign\n");
  EXPECT_EQ(c.serviceUrl, "http://127.0.0.1:9000");
  EXPECT_EQ(c.qqNumber, "12345");
  EXPECT_EQ(c.wangwangId, Configuration{}.wangwangId);
  EXPECT_TRUE(c.wangwangStatusHost.empty());
}

}  // namespace
}  // namespace kestrum::platform
