#pragma once
// The upgrader's numbered messages: 31 per language in 29 languages, plus
// 40997-40999. They are kept as Qt Linguist files (translations/*.ts, one per
// language, keyed by message number) and turned into a table at build time.
// One process-wide message base selects the language. Unlike the core's
// other texts they are UTF-8: code page 936 cannot hold most of these
// languages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrum::upgrader {

enum class TauAutoUpgraderLanguage {
  wlAuto,
  wlEnglish,
  wlRussian,
  wlGerman,
  wlFrench,
  wlSpanish,
  wlPortuguese,
  wlPortugueseBrazilian,
  wlItalian,
  wlDutch,
  wlDanish,
  wlSwedish,
  wlFinnish,
  wlEstonian,
  wlUkrainian,
  wlPolish,
  wlCzech,
  wlHungarian,
  wlRomanian,
  wlCatalan,
  wlBasque,
  wlAfrikaans,
  wlChineseTraditional,
  wlChineseSimplified,
  wlIndonesian,
  wlMalay,
  wlIcelandic,
  wlTurkish,
  wlNorwegian,
  wlSlovak,
};

constexpr int kLanguageCount = 29;
constexpr int kMessagesPerLanguage = 31;
constexpr uint16_t MessageBaseOf(TauAutoUpgraderLanguage v) {
  return static_cast<uint16_t>(41000 + 50 * (static_cast<int>(v) - 1));
}

// The language a POSIX locale name ("zh_TW.UTF-8", "de_AT", "C") stands for;
// English when none matches.
TauAutoUpgraderLanguage LanguageFromLocale(std::string_view locale);
// The locale of the messages: LC_ALL, else LC_MESSAGES, else LANG; without
// them "C", and on Windows the user's locale ("zh-CN").
std::string SystemLocale();

// wlAuto chooses from the system locale; any other value sets the base.
void SelectLanguage(TauAutoUpgraderLanguage v);
uint16_t MessageBase();

// The string with that number, UTF-8; empty when there is none.
std::string StringUtf8(unsigned number);
// Message k (0..30) of the current language.
std::string Message(int k);

// Formats message k. Only %s, %d, %.Nd, %.Nf and %% are read; an argument
// that is missing or of the other kind prints as empty or 0 rather than
// reading memory that is not there.
using MessageArgument = std::variant<std::string, long long, double>;
std::string FormatText(std::string_view format, const std::vector<MessageArgument>& arguments);
std::string FormatMessage(int k, const std::vector<MessageArgument>& arguments);

// The message boxes the upgrader shows; the wizard implements them, the
// command line answers from its flags, tests record.
enum MessageBoxFlags : unsigned {
  mbOK = 0x0,
  mbOKCancel = 0x1,
  mbYesNo = 0x4,
  mbIconError = 0x10,
  mbIconQuestion = 0x20,
  mbIconWarning = 0x30,
  mbIconInformation = 0x40,
};
enum MessageBoxResult { idOK = 1, idCancel = 2, idYes = 6, idNo = 7 };

class UpgraderMessageBox {
 public:
  virtual ~UpgraderMessageBox() = default;
  // caption and text are UTF-8.
  virtual int Show(const std::string& caption, const std::string& text, unsigned flags) = 0;
};
// Message 0 is the caption.
int ShowMessageBox(UpgraderMessageBox& box, const std::string& text, unsigned flags);
int ShowMessageNumber(UpgraderMessageBox& box, int k, unsigned flags);

namespace detail {
struct MessageEntry {
  unsigned number;
  const char* text;
};
extern const MessageEntry kMessageTable[];
extern const size_t kMessageTableSize;
}  // namespace detail

}  // namespace kestrum::upgrader
