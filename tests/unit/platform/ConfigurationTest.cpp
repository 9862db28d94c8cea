#include "platform/Configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/SystemFile.h"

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

// Without a file named for it, the configuration lies in the user's settings
// folder, never in whatever folder the program was started from.
TEST(Configuration, LiesInTheUsersSettingsFolder) {
  if (const char* named = std::getenv("KESTRUM_CONFIG"); named && *named) GTEST_SKIP() << "KESTRUM_CONFIG is set";
  const std::filesystem::path file = ConfigurationFile();
  EXPECT_TRUE(file.is_absolute()) << file.string();
  EXPECT_EQ(file, UserConfigFolder() / "kestrum" / "kestrum.conf");
}

}  // namespace
}  // namespace kestrum::platform
