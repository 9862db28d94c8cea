#include <gtest/gtest.h>

#include "upgrader/UpgradeWindows.h"

namespace kestrum::upgrader {
namespace {

using L = TauAutoUpgraderLanguage;

TEST(UpgradeWindows, ProgressLinesInTheCurrentLanguage) {
  SelectLanguage(L::wlEnglish);
  const struct {
    UpgradeProgress progress;
    UpgradeProgressTexts expected;
  } cases[] = {
      {{"", 1, 3, 0, 0, 0, 0, 0},
       {"Downloading 1 of 3", "File size: 0.0 Kb", "Transfer rate: 0.0 Kb/s", "Estimated time left: 0:00:00"}},
      {{"", 3, 3, 1536, 12.25, 3661, 0, 0},
       {"Downloading 3 of 3", "File size: 1.5 Kb", "Transfer rate: 12.2 Kb/s", "Estimated time left: 1:01:01"}},
      // Hours are not wrapped into days.
      {{"", 2, 9, 5u * 1024 * 1024, 0.05, 100 * 3600 + 59 * 60 + 59, 0, 0},
       {"Downloading 2 of 9", "File size: 5120.0 Kb", "Transfer rate: 0.1 Kb/s", "Estimated time left: 100:59:59"}},
  };
  for (const auto& c : cases) {
    const UpgradeProgressTexts texts = FormatProgress(c.progress);
    EXPECT_EQ(texts.AllDownloading, c.expected.AllDownloading);
    EXPECT_EQ(texts.FileSize, c.expected.FileSize);
    EXPECT_EQ(texts.TransferRate, c.expected.TransferRate);
    EXPECT_EQ(texts.EstimatedTime, c.expected.EstimatedTime);
  }
  SelectLanguage(L::wlChineseSimplified);
  EXPECT_EQ(FormatProgress({"", 1, 2, 2048, 0, 75, 0, 0}).EstimatedTime, "估计剩余时间: 0:01:15");
  SelectLanguage(L::wlEnglish);
}

// Only a change of the setting selects a language: setting the value it
// already holds keeps whatever was selected since.
TEST(UpgradeWindows, WizardLanguageSelectsOnChange) {
  TauAutoUpgraderWizard wizard;
  EXPECT_EQ(wizard.Language(), L::wlAuto);
  wizard.SetLanguage(L::wlChineseSimplified);
  EXPECT_EQ(Message(0), "Kestrum数据包工具升级程序");
  SelectLanguage(L::wlGerman);
  wizard.SetLanguage(L::wlChineseSimplified);
  EXPECT_EQ(MessageBase(), MessageBaseOf(L::wlGerman));
  wizard.SetLanguage(L::wlEnglish);
  EXPECT_EQ(Message(17), "&Cancel");
  SelectLanguage(L::wlEnglish);
}

}  // namespace
}  // namespace kestrum::upgrader
