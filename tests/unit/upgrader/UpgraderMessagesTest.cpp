#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "TestSupport.h"
#include "upgrader/UpgraderMessages.h"

namespace kestrum::upgrader {
namespace {

using L = TauAutoUpgraderLanguage;

// The placeholders of a format, in order ("%s", "%.1f", ...).
std::vector<std::string> Placeholders(const std::string& format) {
  std::vector<std::string> out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && (format[j] == '.' || std::isdigit(static_cast<unsigned char>(format[j])))) ++j;
    out.push_back(format.substr(i, j - i + 1));
    i = j;
  }
  return out;
}

TEST(UpgraderMessages, EveryLanguageHasAllMessagesWithTheEnglishPlaceholders) {
  for (int v = 1; v <= kLanguageCount; ++v) {
    const unsigned base = MessageBaseOf(static_cast<L>(v));
    for (int k = 0; k < kMessagesPerLanguage; ++k) {
      SCOPED_TRACE("language " + std::to_string(v) + ", message " + std::to_string(k));
      const std::string text = StringUtf8(base + k);
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(Placeholders(text), Placeholders(StringUtf8(41000 + k)));
    }
    EXPECT_EQ(StringUtf8(base + kMessagesPerLanguage), "");
  }
  EXPECT_EQ(StringUtf8(40999), "Kestrum数据包工具");
  EXPECT_FALSE(StringUtf8(40997).empty());
  EXPECT_FALSE(StringUtf8(40998).empty());
}

TEST(UpgraderMessages, LanguageFromTheLocale) {
  const std::pair<const char*, L> cases[] = {
      {"zh_CN.UTF-8", L::wlChineseSimplified},
      {"zh_SG", L::wlChineseSimplified},
      {"zh_TW.UTF-8", L::wlChineseTraditional},
      {"zh_HK", L::wlChineseTraditional},
      {"pt_BR.UTF-8", L::wlPortugueseBrazilian},
      {"pt_PT", L::wlPortuguese},
      {"de_AT.UTF-8@euro", L::wlGerman},
      {"ja_JP.UTF-8", L::wlEnglish},
      {"nn_NO", L::wlNorwegian},
      {"sk_SK", L::wlSlovak},
      {"C", L::wlEnglish},
      {"", L::wlEnglish},
      {"POSIX", L::wlEnglish},
      {"eu_ES", L::wlBasque},
  };
  for (const auto& [locale, expected] : cases) EXPECT_EQ(LanguageFromLocale(locale), expected) << locale;
}

TEST(UpgraderMessages, SelectingALanguageSwitchesEveryMessage) {
  SelectLanguage(L::wlChineseSimplified);
  EXPECT_EQ(MessageBase(), 42100);
  EXPECT_EQ(Message(0), "Kestrum数据包工具升级程序");
  {
    test::ScopedEnv locale("LC_ALL", "de_AT.UTF-8");
    SelectLanguage(L::wlAuto);
    EXPECT_EQ(MessageBase(), 41100);
    EXPECT_EQ(Message(17), "&Abbrechen");
    EXPECT_EQ(Message(31), "");
  }
  SelectLanguage(L::wlEnglish);
}

TEST(UpgraderMessages, FormattingReadsOnlyWhatIsThere) {
  const struct {
    const char* format;
    std::vector<MessageArgument> args;
    const char* expected;
  } cases[] = {
      {"Estimated time left: %d:%.2d:%.2d", {1LL, 5LL, 7LL}, "Estimated time left: 1:05:07"},
      {"File size: %.1f Kb", {1536.25}, "File size: 1536.2 Kb"},
      {"Downloading %d of %d", {2LL}, "Downloading 2 of 0"},
      {"Host %s unreachable.", {}, "Host  unreachable."},
      {"%s and %d", {3LL, std::string("x")}, " and 0"},
      {"100%% and %x", {}, "100% and %x"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.format;
  SelectLanguage(L::wlEnglish);
  EXPECT_EQ(FormatMessage(26, {std::string("http://h")}).substr(0, 22), "Host http://h unreacha");
}

TEST(UpgraderMessages, MessageBoxesCarryTheWizardCaption) {
  struct Recorder : UpgraderMessageBox {
    int Show(const std::string& caption, const std::string& text, unsigned flags) override {
      seen = caption + "|" + text + "|" + std::to_string(flags);
      return idYes;
    }
    std::string seen;
  } box;
  SelectLanguage(L::wlEnglish);
  EXPECT_EQ(ShowMessageNumber(box, 27, mbYesNo | mbIconQuestion), idYes);
  EXPECT_EQ(box.seen, "Application update wizard|The update is not completed.\nWould you like to abort upgrading?|36");
}

}  // namespace
}  // namespace kestrum::upgrader
