// kestrum-mover: the wizard.

#include <QApplication>

#include "app/SingleInstance.h"
#include "app/TfrmMain.h"
#include "platform/SettingsStore.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("kestrum-mover"));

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
