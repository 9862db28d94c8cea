/*
 * Builds the package page and runs the package load. A click on the file button backs up the
 * chosen CSV and shows the progress window, then hands LoadPackage to the loader task off the UI
 * thread. Percentages cross back to the UI thread through the dispatcher's Post. The finish
 * callback stores any failure reason, and OnLoadFinished re-enables the button, hides the progress
 * window and emits LoadFinished. A LoadStarted is followed by a LoadFinished for every load that
 * gets past the file dialog; a click while a load is pending does nothing.
 */
#include "app/pages/PackagePage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <optional>

#include "app/Dialogs.h"
#include "app/FileNames.h"
#include "app/TfrmConfirmDir.h"
#include "app/pages/PageParts.h"
#include "package/PackageLoader.h"
#include "platform/UiDispatcher.h"

namespace kestrum::app {

PackagePage::PackagePage(RunTables& tables, platform::UiDispatcher& ui, TfrmConfirmDir* progress, QWidget* parent)
    : QWidget(parent), tables_(tables), ui_(ui), progress_(progress) {
  setObjectName(QStringLiteral("tabpageLoginTaobao"));
  AddPicture(this, "banner-package.jpg", 0, 0);
  edtfile = new QLineEdit(this);
  edtfile->setObjectName(QStringLiteral("edtfile"));
  edtfile->setReadOnly(true);
  edtfile->setGeometry(60, 180, 540, 26);
  btnSelectFile = MakeButton(this, QStringLiteral("选择csv文件"), 610, 179, 120, 28, "btnSelectFile");
  Label25 = MakeLink(this, QStringLiteral("提示：不知道如何导出CSV文件请看教程。"), 60, 220, 400, 22, "Label25");
  lblItemCount = MakeLabel(this, QString(), 60, 246, 540, 22, "lblItemCount");
  connect(btnSelectFile, &QPushButton::clicked, this, &PackagePage::btnSelectFileClick);
  connect(Label25, &QLabel::linkActivated, this, &PackagePage::TutorialClicked);
}

void PackagePage::ShowItemCount(int count) {
  lblItemCount->setText(QStringLiteral("共%1个宝贝").arg(count));
}

void PackagePage::btnSelectFileClick() {
  // One load at a time works on the tables: a second choice waits for the first.
  if (IsLoading()) return;
  const QString path = Dialogs::OpenFileName(window(), QStringLiteral("csv (*.csv)"), QStringLiteral("csv"));
  if (path.isEmpty()) return;
  Q_EMIT LoadStarted();
  lblItemCount->clear();
  btnSelectFile->setEnabled(false);
  // The tables take the file name before the load starts, so a failed load still leaves it set to
  // the last file chosen.
  tables_.csvFileName = CoreFileName(path);
  const std::filesystem::path programFolder = CorePath(QCoreApplication::applicationDirPath());
  const BackupResult backup =
      BackupPackage(CorePath(path), BackupFolder(programFolder), std::chrono::system_clock::now());
  // A failed backup leaves backupCopy_ empty, which BackupCopy reports as "none"; the load goes on
  // after the error box.
  backupCopy_ = backup.ok ? backup.copy : std::filesystem::path();
  if (!backup.ok)
    Dialogs::Message(window(),
                     QStringLiteral("无法备份数据包，搬家前请检查：") + QString::fromUtf8(backup.error.c_str()),
                     QStringLiteral("错误"), QMessageBox::Critical);
  edtfile->setText(QDir::toNativeSeparators(path));  // on Windows with backslashes, as the seller knows it
  progress_->ShowPercent(QStringLiteral("正在加载数据包..."), 0);
  progress_->show();
  loader_.Start(
      this,
      [&tables = tables_, &ui = ui_, progress = progress_]() -> std::optional<QString> {  // why it failed
        // Starting at -1 makes the first percentage, even 0, get posted.
        int lastReported = -1;
        try {
          if (LoadPackage(tables, [&](int percent) {
                // Only changes cross to the UI thread: a large package has millions of fields.
                if (percent == lastReported) return;
                lastReported = percent;
                ui.Post([progress, percent] { progress->ShowPercent(QStringLiteral("正在加载数据包..."), percent); });
              }))
            return std::nullopt;
        } catch (const PackageFormatError& e) {
          return QString::fromUtf8(e.what());  // where the file is broken
        } catch (const std::exception&) {
        }
        // An empty reason covers LoadPackage returning false and any other exception, so
        // LoadFailure stays empty and the caller falls back to its generic message.
        return QString();
      },
      [this](std::optional<QString> failure) {
        // loadFailure_ is overwritten on every load, so a successful load clears an earlier
        // reason.
        loadFailure_ = failure.value_or(QString());
        OnLoadFinished(!failure);
      });
}

void PackagePage::OnLoadFinished(bool ok) {
  btnSelectFile->setEnabled(true);
  progress_->hide();
  Q_EMIT LoadFinished(ok);
}

}  // namespace kestrum::app
