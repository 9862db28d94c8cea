// kestrum-mover: the wizard.

#include <QApplication>

#include "app/SingleInstance.h"
#include "app/TfrmMain.h"
#include "platform/SettingsStore.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("kestrum-mover");

  kestrum::app::SingleInstance instance("kestrumvipdownload");
  if (instance.NotifyRunningInstance()) return 0;
  instance.Listen();

  kestrum::RunTables tables;
  kestrum::app::TfrmMain frmMain(
      tables, {kestrum::platform::LoadConfiguration(), kestrum::platform::SettingsStore::DefaultPath()});
  frmMain.show();
  return app.exec();
}
