#include "app/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTreeView>
#include <QUrl>

#include "app/SchemeHandler.h"
#include "platform/OpenUrl.h"

namespace kestrum::app {
namespace {

// UI-thread only, like the dialogs they stand in for.
struct Script {
  std::deque<QMessageBox::StandardButton> answers;
  std::deque<QString> fileNames;
  std::deque<MessageRecord> messages;
  std::deque<QString> urls;
  std::deque<int> dialogResults;
  bool scripted = false;
};

Script& TheScript() {
  static Script script;
  return script;
}

// The file dialog writes its dates in the system's language; the seller
// reads Chinese whatever that is.
class ChineseDates final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && index.column() == 3)
      if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
        return QLocale(QLocale::Chinese, QLocale::China)
            .toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }
};

// The technical detail of a failure ("详细信息：" and libcurl's or the
// system's words) goes into the box's folded part; the message stays Chinese.
std::pair<QString, QString> SplitDetails(const QString& text) {
  static const QString kMark = QStringLiteral("详细信息：");
  const qsizetype at = text.indexOf(kMark);
  if (at < 0) return {text, QString()};
  QString message = text.left(at);
  while (message.endsWith(u'\n') || message.endsWith(u' ')) message.chop(1);
  return {message, text.mid(at + kMark.size()).trimmed()};
}

}  // namespace

namespace {

// Its parent may be the progress window, which the upgrade can close while
// the box is open, taking the box with it: then no button was pressed.
QMessageBox::StandardButton Run(std::unique_ptr<QMessageBox> owned) {
  const QPointer<QMessageBox> box = owned.release();
  const auto answer = static_cast<QMessageBox::StandardButton>(box->exec());
  if (box.isNull()) return QMessageBox::NoButton;
  delete box.data();
  return answer;
}

QWidget* StayOnTopWindow(const QWidget* except) {
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other != except && other->isVisible() && other->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return other;
  return nullptr;
}

}  // namespace

QWidget* Dialogs::FrontWindow(QWidget* owner) {
  QWidget* front = StayOnTopWindow(nullptr);
  return front != nullptr ? front : owner;
}

namespace {

// Owned by a window not yet on screen, Qt would place the box over that
// window's unshown frame at the screen's corner: centred on the screen instead.
QWidget* BoxParent(QWidget* owner) {
  return Dialogs::FrontWindow(owner != nullptr && owner->window()->isVisible() ? owner : nullptr);
}

}  // namespace

void Dialogs::InFrontOfStayOnTop(QWidget& window) {
  if (StayOnTopWindow(&window) != nullptr) window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

std::unique_ptr<QMessageBox> Dialogs::MakeMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                                     QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
  QWidget* parent = BoxParent(owner);
  const auto [message, details] = SplitDetails(text);
  auto box = std::make_unique<QMessageBox>(icon, caption, message, buttons, parent);
  if (!details.isEmpty()) box->setDetailedText(details);
  if (defaultButton != QMessageBox::NoButton) box->setDefaultButton(defaultButton);
  // As a Chinese Windows box shows them, whether or not Qt's own translations
  // are installed; the marked letters answer without Alt.
  const std::pair<QMessageBox::StandardButton, QString> texts[] = {
      {QMessageBox::Yes, QStringLiteral("是(&Y)")},
      {QMessageBox::No, QStringLiteral("否(&N)")},
      {QMessageBox::Ok, QStringLiteral("确定")},
      {QMessageBox::Cancel, QStringLiteral("取消")},
  };
  for (const auto& [which, label] : texts)
    if (QAbstractButton* button = box->button(which)) button->setText(label);
  // Wide enough for its title: a box narrower than its caption cuts it.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    const int titleWidth = box->fontMetrics().horizontalAdvance(caption) +
                           4 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  InFrontOfStayOnTop(*box);
  return box;
}

QMessageBox::StandardButton Dialogs::Message(QWidget* owner, const QString& text, const QString& caption,
                                             QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
  Script& s = TheScript();
  if (s.scripted) {
    const auto [message, details] = SplitDetails(text);
    s.messages.push_back({message, caption, icon, details, BoxParent(owner)});
    if (s.answers.empty()) return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    const auto answer = s.answers.front();
    s.answers.pop_front();
    return answer;
  }
  return Run(MakeMessageBox(owner, text, caption, icon, buttons, defaultButton));
}

std::optional<QString> Dialogs::TakeFileName() {
  Script& s = TheScript();
  if (!s.scripted) return std::nullopt;
  if (s.fileNames.empty()) return QString();
  QString name = s.fileNames.front();
  s.fileNames.pop_front();
  return name;
}

std::unique_ptr<QFileDialog> Dialogs::MakeFileDialog(QWidget* owner, QFileDialog::AcceptMode mode,
                                                     const QString& filter, const QString& defaultSuffix,
                                                     const QString& initialPath) {
  auto dialog = std::make_unique<QFileDialog>(owner);
  dialog->setAcceptMode(mode);
  if (mode == QFileDialog::AcceptOpen) dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite);  // the wizard asks its own question
  dialog->setNameFilter(filter);
  dialog->setDefaultSuffix(defaultSuffix);
  dialog->setViewMode(QFileDialog::Detail);
  dialog->setProxyModel(new ChineseDates(dialog.get()));
  if (!initialPath.isEmpty()) dialog->selectFile(initialPath);
  // The size, type and date columns as wide as what they show; the name takes the rest.
  if (auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = files->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  dialog->resize(std::max(dialog->width(), 760), std::max(dialog->height(), 480));
  InFrontOfStayOnTop(*dialog);
  return dialog;
}

QString Dialogs::OpenFileName(QWidget* owner, const QString& filter, const QString& defaultSuffix) {
  if (auto scripted = TakeFileName()) return *scripted;
  const auto dialog = MakeFileDialog(owner, QFileDialog::AcceptOpen, filter, defaultSuffix, QString());
  return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
}

QString Dialogs::SaveFileName(QWidget* owner, const QString& filter, const QString& defaultSuffix,
                              const QString& initialPath) {
  if (auto scripted = TakeFileName()) return *scripted;
  const auto dialog = MakeFileDialog(owner, QFileDialog::AcceptSave, filter, defaultSuffix, initialPath);
  return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
}

int Dialogs::Exec(QDialog& dialog) {
  Script& s = TheScript();
  if (s.scripted) {
    if (s.dialogResults.empty()) return QDialog::Rejected;
    const int result = s.dialogResults.front();
    s.dialogResults.pop_front();
    return result;
  }
  InFrontOfStayOnTop(dialog);
  return dialog.exec();
}

void Dialogs::SetNextDialogResult(int result) {
  TheScript().scripted = true;
  TheScript().dialogResults.push_back(result);
}

namespace {

// A chat link of a program's own scheme ("tencent:") is only worth handing
// on when a program is registered for it: the desktop would otherwise offer
// it to the browser, which cannot do anything with it.
bool CanBeOpened(const QString& url) {
  const QString scheme = QUrl(url).scheme().toLower();
  if (scheme.isEmpty() || scheme == u"http" || scheme == u"https" || scheme == u"file") return true;
  return HasSchemeHandler(scheme);
}

}  // namespace

void Dialogs::OpenUrl(const QString& url, const QString& fallback, const QString& toCopy) {
  Script& s = TheScript();
  if (s.scripted) {
    s.urls.push_back(url);
    return;
  }
  if (CanBeOpened(url) && platform::OpenUrl(url.toStdString())) return;
  Run(MakeCopyBox(QApplication::activeWindow(),
                  fallback.isEmpty() ? QStringLiteral("无法打开网页，请在浏览器中打开：") : fallback,
                  toCopy.isEmpty() ? url : toCopy));
}

std::unique_ptr<QMessageBox> Dialogs::MakeCopyBox(QWidget* owner, const QString& sentence, const QString& toCopy) {
  auto box = MakeMessageBox(owner, sentence, QStringLiteral("提示"), QMessageBox::Information, QMessageBox::Ok,
                            QMessageBox::Ok);
  // In the box's text a long address would be broken in mid-word over lines.
  auto* line = new QLineEdit(toCopy, box.get());
  line->setObjectName(QStringLiteral("toCopy"));
  line->setReadOnly(true);
  const int screenWidth = box->screen() != nullptr ? box->screen()->availableGeometry().width() : 1024;
  line->setMinimumWidth(std::min(line->fontMetrics().horizontalAdvance(toCopy) + 16, screenWidth * 2 / 3));
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    // Under the message, beside the icon's column.
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))), &row, &column,
                          &rowSpan, &columnSpan);
    grid->addWidget(line, row + rowSpan, column, 1, columnSpan);
  }
  line->selectAll();
  line->setFocus();
  return box;
}

const std::deque<QString>& Dialogs::OpenedUrls() {
  return TheScript().urls;
}

void Dialogs::SetNextAnswer(QMessageBox::StandardButton answer) {
  TheScript().scripted = true;
  TheScript().answers.push_back(answer);
}

void Dialogs::SetNextFileName(const QString& path) {
  TheScript().scripted = true;
  TheScript().fileNames.push_back(path);
}

const std::deque<MessageRecord>& Dialogs::Messages() {
  return TheScript().messages;
}

QStringList Dialogs::UnusedScript() {
  const Script& s = TheScript();
  QStringList unused;
  for (const auto answer : s.answers) unused << QStringLiteral("message box answer %1").arg(answer);
  for (const QString& name : s.fileNames) unused << QStringLiteral("file name \"%1\"").arg(name);
  for (const int result : s.dialogResults) unused << QStringLiteral("dialog result %1").arg(result);
  return unused;
}

void Dialogs::ResetForTests() {
  TheScript() = Script{};
  TheScript().scripted = true;
}

}  // namespace kestrum::app
