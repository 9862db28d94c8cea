// kestrum-mover: the wizard.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/SingleInstance.h"
#include "app/TfrmMain.h"
#include "platform/SettingsStore.h"

namespace {

// Answered before QApplication exists, so they need no display.
bool AnsweredCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrum-mover %s\n", KESTRUM_VERSION);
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

  kestrum::app::SingleInstance instance(QStringLiteral("kestrumvipdownload"));
  if (!instance.Acquire()) {
    instance.NotifyRunningInstance();
    return 0;
  }
  instance.Listen();

  kestrum::RunTables tables;
  kestrum::app::WizardSetup setup;
  setup.config = kestrum::platform::LoadConfiguration();
  setup.settingsFile = kestrum::platform::SettingsStore::DefaultPath();
  kestrum::app::TfrmMain frmMain(tables, std::move(setup));
  frmMain.show();
  return app.exec();
}
