#include "upgrader/UpgradeWindows.h"

namespace kestrum::upgrader {

void TauAutoUpgraderWizard::SetLanguage(TauAutoUpgraderLanguage value) {
  if (value == language_) return;
  language_ = value;
  SelectLanguage(value);
}

UpgradeProgressTexts FormatProgress(const UpgradeProgress& p) {
  const auto seconds = static_cast<long long>(p.SecondsLeft);
  return {FormatMessage(9, {static_cast<long long>(p.FileNumber), static_cast<long long>(p.FileCount)}),
          FormatMessage(6, {static_cast<double>(p.FileSize) / 1024.0}), FormatMessage(7, {p.TransferRate}),
          FormatMessage(8, {seconds / 3600, seconds / 60 % 60, seconds % 60})};
}

}  // namespace kestrum::upgrader
