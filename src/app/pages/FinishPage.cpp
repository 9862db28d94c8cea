/*
 * Drives the package export from the finish page. The button checks that the package is complete,
 * asks for a zip name and whether to replace an existing file. RunExport then disables the button,
 * shows the progress window and runs ExportPackage through AsyncTask::RunAndWait.
 * ExportProgressWindow forwards only rising total percentages, posting them to the UI thread. When
 * the export ends, the window hides, the button comes back and the result is shown; a failure also
 * emits ExportFailed.
 */
#include "app/pages/FinishPage.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "app/AsyncTask.h"
#include "app/Dialogs.h"
#include "app/FileNames.h"
#include "app/ScreenText.h"
#include "app/TfrmConfirmDir.h"
#include "app/pages/PageParts.h"
#include "output/PackageExport.h"
#include "platform/UiDispatcher.h"

namespace kestrum::app {
namespace {

// Carries the export's reports to the progress window.
class ExportProgressWindow : public ExportProgress {
 public:
  ExportProgressWindow(platform::UiDispatcher& ui, TfrmConfirmDir* window) : ui_(ui), window_(window) {}
  // One bar for the whole archive: a file's own percent would send it back
  // to 0 at the start of every file.
  void FilePercentDone(int) override {}
  void TotalPercentDone(int percent) override {
    // Only a rise is forwarded. Reports of 10, 10, 8, 12 post just 10 and 12, so the bar never
    // moves back and fewer calls are queued.
    if (percent <= last_) return;
    last_ = percent;
    // The posted call runs later on the UI thread, so it holds copies of the window pointer and
    // the percent.
    ui_.Post([w = window_, percent] { w->ShowPercent(QStringLiteral("正在生成数据包..."), percent); });
  }

 private:
  platform::UiDispatcher& ui_;
  TfrmConfirmDir* window_;
  int last_ = 0;  // the export's own thread only
};

}  // namespace

FinishPage::FinishPage(const RunTables& tables, platform::UiDispatcher& ui, TfrmConfirmDir* progress, QWidget* parent)
    : QWidget(parent), tables_(tables), ui_(ui), progress_(progress) {
  setObjectName(QStringLiteral("TabSheet1"));
  AddPicture(this, "banner-finish.jpg", 0, 0);
  AddPicture(this, "finish-picture.jpg", 0, 56);
  btnCreatePackage = MakeButton(this, QStringLiteral("导出分销数据包"), 298, 364, 200, 36, "btnCreatePackage");
  Label3 = MakeLink(this, QStringLiteral("点击查看操作方法>>"), 512, 371, 200, 22, "Label3");
  connect(btnCreatePackage, &QPushButton::clicked, this, &FinishPage::btnCreatePackageClick);
  connect(Label3, &QLabel::linkActivated, this, &FinishPage::HowToClicked);
}

void FinishPage::btnCreatePackageClick() {
  QWidget* owner = window();
  for (;;) {
    // This is checked on every pass, so a package that became incomplete while a dialog was open
    // still stops the export.
    if (!IsCompletePackage(DerivePackagePaths(tables_.csvFileName))) {
      Dialogs::Message(owner, ToScreen(text::GbkText(kIncompletePackageMessage)), owner->windowTitle(),
                       QMessageBox::NoIcon);
      return;
    }
    // The last chosen name is offered again, even one the seller declined to replace.
    const QString initial = lastArchive_.isEmpty() ? QStringLiteral("数据包") : lastArchive_;
    const QString archive = Dialogs::SaveFileName(owner, QStringLiteral("zip (*.zip)"), QStringLiteral("zip"), initial);
    // An empty name ends the click with nothing exported.
    if (archive.isEmpty()) return;
    lastArchive_ = archive;
    bool replace = false;
    if (QFileInfo::exists(archive)) {
      const auto answer =
          Dialogs::Message(owner, ToScreen(text::GbkText(kArchiveExistsQuestion)), QStringLiteral("提示信息"),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
      // Any answer but Yes, including closing the box, returns to the file dialog instead of
      // ending the click.
      if (answer != QMessageBox::Yes) continue;  // choose again
      replace = true;
    }
    RunExport(archive, replace);
    return;
  }
}

void FinishPage::RunExport(const QString& archive, bool replace) {
  // The button waits for the export to end.
  btnCreatePackage->setEnabled(false);
  progress_->ShowPercent(QStringLiteral("正在生成数据包..."), 0);
  progress_->show();
  // This object lives in this frame. RunAndWait hands back the export's result, so the export has
  // finished with the pointer before it goes out of scope.
  ExportProgressWindow progress(ui_, progress_);
  // The path is copied before the export starts, so the by-reference lambda reads a local rather
  // than the shared tables.
  const std::string csv = tables_.csvFileName;
  const std::filesystem::path target = CorePath(archive);
  const ExportResult result = AsyncTask::RunAndWait([&] { return ExportPackage(csv, target, replace, &progress); });
  progress_->hide();
  btnCreatePackage->setEnabled(true);
  QWidget* owner = window();
  if (result.status == ExportStatus::Done) {
    // The result names the files left out, if any, after the done line.
    const std::string& done = result.message.empty() ? kExportDoneMessage : result.message;
    Dialogs::Message(owner, ToScreen(text::GbkText(done)), owner->windowTitle(), QMessageBox::NoIcon);
    return;
  }
  // A failed export shows its own message unchanged; the signal then lets the owner react.
  Dialogs::Message(owner, ToScreen(text::GbkText(result.message)), owner->windowTitle(), QMessageBox::NoIcon);
  Q_EMIT ExportFailed();
}

}  // namespace kestrum::app
