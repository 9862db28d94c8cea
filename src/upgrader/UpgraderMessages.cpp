/*
 * Resolves the upgrader's numbered messages. One atomic base, first taken from the system locale,
 * picks the language, and message k is then looked up as base plus k in the build-time table.
 * LanguageFromLocale reduces a POSIX-style locale name to the language enum, and SelectLanguage
 * stores a new base from it or from an explicit choice. FormatText fills a small printf-like
 * subset from typed variant arguments, and the message-box helpers show every text under message 0
 * as caption.
 */
#include "upgrader/UpgraderMessages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "upgrader/UpgraderSystem.h"

namespace kestrum::upgrader {
namespace {

using L = TauAutoUpgraderLanguage;

// The language the system runs in, chosen once at start-up and again when
// the upgrade window's Language setting changes: process-wide by nature.
std::atomic<uint16_t>& Base() {
  // A function-local static is initialised once, on first use, so the environment is read only
  // then; after that only SelectLanguage stores a new base.
  static std::atomic<uint16_t> base{MessageBaseOf(LanguageFromLocale(SystemLocale()))};
  return base;
}

struct LocaleRow {
  std::string_view language;  // ISO 639 code of the locale name
  L value;
};

// Matched on the lowercase language part alone, so several codes can share a value: nb, nn and no
// all give wlNorwegian.
constexpr std::array<LocaleRow, 31> kLocales{{
    {"en", L::wlEnglish},    {"ru", L::wlRussian},   {"de", L::wlGerman},
    {"fr", L::wlFrench},     {"es", L::wlSpanish},   {"pt", L::wlPortuguese},
    {"it", L::wlItalian},    {"nl", L::wlDutch},     {"da", L::wlDanish},
    {"sv", L::wlSwedish},    {"fi", L::wlFinnish},   {"et", L::wlEstonian},
    {"uk", L::wlUkrainian},  {"pl", L::wlPolish},    {"cs", L::wlCzech},
    {"hu", L::wlHungarian},  {"ro", L::wlRomanian},  {"ca", L::wlCatalan},
    {"eu", L::wlBasque},     {"af", L::wlAfrikaans}, {"zh", L::wlChineseTraditional},
    {"id", L::wlIndonesian}, {"ms", L::wlMalay},     {"is", L::wlIcelandic},
    {"tr", L::wlTurkish},    {"nb", L::wlNorwegian}, {"nn", L::wlNorwegian},
    {"no", L::wlNorwegian},  {"sk", L::wlSlovak},    {"in", L::wlIndonesian},
    {"iw", L::wlEnglish},
}};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

TauAutoUpgraderLanguage LanguageFromLocale(std::string_view locale) {
  // "ll_CC.charset@modifier": language, then country or script.
  locale = locale.substr(0, locale.find_first_of(".@"));
  const size_t sep = locale.find_first_of("_-");
  const std::string language = Lower(locale.substr(0, sep));
  // Both parts are lowercased, so "zh_TW" and "zh-tw" both give region "tw" and Traditional
  // Chinese, "pt_BR" gives Brazilian Portuguese, and "C" matches no row and falls back to English.
  const std::string region = sep == std::string_view::npos ? std::string() : Lower(locale.substr(sep + 1));
  if (language == "pt") return region == "br" ? L::wlPortugueseBrazilian : L::wlPortuguese;
  if (language == "zh") {
    // Taiwan, Hong Kong and Macau write Traditional; the mainland and
    // Singapore Simplified.
    if (region == "tw" || region == "hk" || region == "mo" || region == "hant") return L::wlChineseTraditional;
    return L::wlChineseSimplified;
  }
  for (const LocaleRow& row : kLocales)
    if (row.language == language) return row.value;
  return L::wlEnglish;
}

std::string SystemLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so a blank LC_ALL falls through to LC_MESSAGES.
    if (value && *value) return value;
  }
  return UserLocale();
}

void SelectLanguage(TauAutoUpgraderLanguage v) {
  // wlAuto rereads the environment on every call, so a changed locale variable takes effect the
  // next time it is selected.
  if (v == L::wlAuto) v = LanguageFromLocale(SystemLocale());
  const int n = static_cast<int>(v);
  // Values outside 1..29 fall back to English. The base is 41000 + 50 × (n − 1); for example
  // wlRussian (2) gives 41050.
  if (n < 1 || n > kLanguageCount) v = L::wlEnglish;
  Base().store(MessageBaseOf(v));
}

uint16_t MessageBase() {
  return Base().load();
}

std::string StringUtf8(unsigned number) {
  const detail::MessageEntry* begin = detail::kMessageTable;
  const detail::MessageEntry* end = begin + detail::kMessageTableSize;
  // lower_bound needs the table sorted by ascending number; a number with no entry returns an
  // empty string.
  const auto* it =
      std::lower_bound(begin, end, number, [](const detail::MessageEntry& e, unsigned n) { return e.number < n; });
  return it != end && it->number == number ? std::string(it->text) : std::string();
}

std::string Message(int k) {
  // k is bounded so that it stays inside its own language's block: with base 41050, k = 30 reads
  // 41080, well short of the next base at 41100.
  if (k < 0 || k >= kMessagesPerLanguage) return {};
  return StringUtf8(MessageBase() + static_cast<unsigned>(k));
}

std::string FormatText(std::string_view format, const std::vector<MessageArgument>& arguments) {
  std::string out;
  size_t next = 0;
  // next counts placeholders in order; each %s, %d or %f takes the next argument, whether or not
  // its kind fits.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    // "%%" prints one "%" and takes no argument.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // "%" [ "." digits ] ( "s" | "d" | "f" )
    size_t j = i + 1;
    int precision = -1;
    if (j < format.size() && format[j] == '.') {
      precision = 0;
      // The precision is capped at 20, so a long run of digits cannot overflow the int.
      for (++j; j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])); ++j)
        precision = std::min(precision * 10 + (format[j] - '0'), 20);
    }
    if (j >= format.size() || std::string_view("sdf").find(format[j]) == std::string_view::npos) {
      // Only the "%" is copied here; the characters after it are copied on later turns of the
      // loop, so "%x" prints as "%x".
      out += format[i];  // not a placeholder: printed as it stands
      continue;
    }
    const MessageArgument* arg = next < arguments.size() ? &arguments[next] : nullptr;
    // A missing argument still uses up its place, so the placeholders after it keep their own
    // arguments.
    ++next;
    char buffer[64];
    switch (format[j]) {
      case 's':
        if (arg && std::holds_alternative<std::string>(*arg)) out += std::get<std::string>(*arg);
        break;
      case 'd': {
        long long value = 0;
        if (arg && std::holds_alternative<long long>(*arg)) value = std::get<long long>(*arg);
        // A double is truncated toward zero for %d; for example 2.9 prints as 2.
        if (arg && std::holds_alternative<double>(*arg)) value = static_cast<long long>(std::get<double>(*arg));
        // The default precision of 1 prints 0 as "0"; "%.3d" with 7 prints "007".
        std::snprintf(buffer, sizeof buffer, "%.*lld", precision < 0 ? 1 : precision, value);
        out += buffer;
        break;
      }
      case 'f': {
        double value = 0;
        if (arg && std::holds_alternative<double>(*arg)) value = std::get<double>(*arg);
        if (arg && std::holds_alternative<long long>(*arg)) value = static_cast<double>(std::get<long long>(*arg));
        // %f defaults to 6 decimals, as printf does; "%.1f" with 3.14159 prints "3.1".
        std::snprintf(buffer, sizeof buffer, "%.*f", precision < 0 ? 6 : precision, value);
        out += buffer;
        break;
      }
    }
    // Setting i to the conversion letter lets the loop's ++i continue just past it.
    i = j;
  }
  return out;
}

std::string FormatMessage(int k, const std::vector<MessageArgument>& arguments) {
  return FormatText(Message(k), arguments);
}

int ShowMessageBox(UpgraderMessageBox& box, const std::string& text, unsigned flags) {
  return box.Show(Message(0), text, flags);
}

int ShowMessageNumber(UpgraderMessageBox& box, int k, unsigned flags) {
  return ShowMessageBox(box, Message(k), flags);
}

}  // namespace kestrum::upgrader
