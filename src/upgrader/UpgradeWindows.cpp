/*
 * Keeps the wizard's language setting in step with the process-wide message base, and turns one
 * download snapshot into the progress window's lines in the current language, leaving each line
 * empty until its stage has been reached.
 */
#include "upgrader/UpgradeWindows.h"

namespace kestrum::upgrader {

void TauAutoUpgraderWizard::SetLanguage(TauAutoUpgraderLanguage value) {
  if (value == language_) return;
  language_ = value;
  SelectLanguage(value);
}

UpgradeProgressTexts FormatProgress(const UpgradeProgress& p) {
  using Stage = UpgradeProgress::Stage;
  const auto seconds = static_cast<long long>(p.SecondsLeft);
  UpgradeProgressTexts texts;
  texts.AllDownloading = FormatMessage(9, {static_cast<long long>(p.FileNumber), static_cast<long long>(p.FileCount)});
  if (p.Known != Stage::FileStarted) texts.FileSize = FormatMessage(6, {static_cast<double>(p.FileSize) / 1024.0});
  if (p.Known != Stage::Receiving) {
    texts.EstimatedTime = Message(22);
    return texts;
  }
  texts.TransferRate = FormatMessage(7, {p.TransferRate});
  // The seconds left split into hours, minutes and seconds; for example 3725 gives 1, 2 and 5.
  texts.EstimatedTime = FormatMessage(8, {seconds / 3600, seconds / 60 % 60, seconds % 60});
  return texts;
}

}  // namespace kestrum::upgrader
