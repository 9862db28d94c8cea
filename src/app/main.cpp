// kestrum-mover: the wizard.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/ChineseFonts.h"
#include "app/QtTranslations.h"
#include "app/RunInstead.h"
#include "app/SingleInstance.h"
#include "app/TfrmMain.h"
#include "platform/SettingsStore.h"
#include "upgrader/AutoUpgrader.h"
#include "upgrader/ReplacementBlob.h"

// The version this program is; a demo build says it is newer.
#ifndef KESTRUM_APP_VERSION
#define KESTRUM_APP_VERSION KESTRUM_VERSION
#endif

namespace {

// Answered before QApplication exists, so they need no display.
bool AnsweredCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrum-mover %s\n", KESTRUM_APP_VERSION);
      return true;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: kestrum-mover [--help] [--version]\n\n"
          "Opens the wizard that moves the pictures of an item data package into your albums\n"
          "on the photo service and exports the package. kestrum-cli does the same without a window.\n\n"
          "The photo service: KESTRUM_SERVICE_URL, else service_url in ~/.config/kestrum/kestrum.conf\n"
          "(or $KESTRUM_CONFIG).\n");
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnsweredCommandLine(argc, argv)) return 0;
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("kestrum-mover"));
  app.setDesktopFileName(QStringLiteral("com.kestrum.Mover"));
  kestrum::app::InstallQtTranslations(app);
  kestrum::app::PreferSimplifiedChineseFonts(app);

  kestrum::app::SingleInstance instance(QStringLiteral("kestrumvipdownload"));
  if (!instance.Acquire()) {
    instance.NotifyRunningInstance();
    return 0;
  }
  // Only the first instance may look at what an earlier upgrade left: a
  // second start would take the downloads of a run still going on.
  const std::string self = kestrum::upgrader::ExeName();
  switch (kestrum::upgrader::RecoverInterruptedUpgrade(self)) {
    case kestrum::upgrader::LeftoverUpgrade::Finished:
      // The program now in place runs instead; it takes the lock itself.
      instance.Release();
      kestrum::app::RunInstead(self, argv);
      // It could not be started: this program goes on, as the first instance again.
      if (!instance.Acquire()) {
        instance.NotifyRunningInstance();
        return 0;
      }
      break;
    case kestrum::upgrader::LeftoverUpgrade::Busy:
      // The replacement program is moving files and starts the program itself.
      return 0;
    default:
      break;
  }
  instance.Listen();

  kestrum::RunTables tables;
  kestrum::app::WizardSetup setup;
  setup.config = kestrum::platform::LoadConfiguration();
  setup.settingsFile = kestrum::platform::SettingsStore::DefaultPath();
  setup.checkForUpdates = true;
  setup.versionNumber = KESTRUM_APP_VERSION;
  setup.arguments.assign(argv + 1, argv + argc);
  setup.replacementProgram = kestrum::upgrader::EmbeddedReplacementProgram();
  kestrum::app::TfrmMain frmMain(tables, std::move(setup));
  QObject::connect(&instance, &kestrum::app::SingleInstance::Notified, &frmMain,
                   [&frmMain] { kestrum::app::ShowRunningInstance(frmMain); });
  frmMain.show();
  return app.exec();
}
