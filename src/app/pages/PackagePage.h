#pragma once
// The package page: choosing the package file and loading it. The load runs
// off the UI thread; the page reports its start and its end.

#include <QWidget>

#include <filesystem>

#include "app/AsyncTask.h"
#include "package/RunTables.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrum::platform {
class UiDispatcher;
}

namespace kestrum::app {

class TfrmConfirmDir;

class PackagePage : public QWidget {
  Q_OBJECT
 public:
  // progress: the window that shows how far the load is.
  PackagePage(RunTables& tables, platform::UiDispatcher& ui, TfrmConfirmDir* progress, QWidget* parent = nullptr);

  bool IsLoading() const { return loader_.IsPending(); }
  // Returns once a load still running has returned; the window may be going away.
  void WaitForLoad() { loader_.Wait(); }
  // The backup copy of the package last chosen; empty when none could be made.
  const std::filesystem::path& BackupCopy() const { return backupCopy_; }
  // "共N个宝贝" under the file name once a package is loaded.
  void ShowItemCount(int count);
  // Why the last load failed when the reason is more than "csv文件格式不合法!".
  const QString& LoadFailure() const { return loadFailure_; }

 Q_SIGNALS:
  // A package was chosen and its load begins.
  void LoadStarted();
  // ok: the tables hold the package.
  void LoadFinished(bool ok);
  void TutorialClicked();

 private:
  void btnSelectFileClick();
  void OnLoadFinished(bool ok);

  RunTables& tables_;
  platform::UiDispatcher& ui_;
  TfrmConfirmDir* progress_;
  QLineEdit* edtfile;
  QPushButton* btnSelectFile;
  QLabel* Label25;
  QLabel* lblItemCount;
  AsyncTask loader_;
  std::filesystem::path backupCopy_;
  QString loadFailure_;
};

}  // namespace kestrum::app
