#pragma once
// The last page: exporting the package as a zip archive for distribution.
// The archive is written off the UI thread while the windows keep painting.

#include <QWidget>

#include "package/RunTables.h"

class QLabel;
class QPushButton;

namespace kestrum::platform {
class UiDispatcher;
}

namespace kestrum::app {

class TfrmConfirmDir;

class FinishPage : public QWidget {
  Q_OBJECT
 public:
  // progress: the window that shows how far the export is.
  FinishPage(const RunTables& tables, platform::UiDispatcher& ui, TfrmConfirmDir* progress, QWidget* parent = nullptr);

 Q_SIGNALS:
  // The export ended in an error the seller has been shown.
  void ExportFailed();
  void HowToClicked();

 private:
  void btnCreatePackageClick();
  void RunExport(const QString& archive, bool replace);

  const RunTables& tables_;
  platform::UiDispatcher& ui_;
  TfrmConfirmDir* progress_;
  QPushButton* btnCreatePackage;
  QLabel* Label3;
  QString lastArchive_;
};

}  // namespace kestrum::app
