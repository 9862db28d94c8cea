// kestrum-mover: the wizard.

#include <QApplication>

#include "app/SingleInstance.h"
#include "app/TfrmMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("kestrum-mover");

  kestrum::app::SingleInstance instance("kestrumvipdownload");
  if (instance.NotifyRunningInstance()) return 0;
  instance.Listen();

  QApplication::setApplicationDisplayName(kestrum::app::TfrmMain::ApplicationTitle());
  kestrum::RunTables tables;
  kestrum::app::TfrmMain frmMain(tables);
  frmMain.show();
  return app.exec();
}
