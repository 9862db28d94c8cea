#include "app/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>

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

void Dialogs::InFrontOfStayOnTop(QWidget& window) {
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != &window && other->isVisible() && other->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
      window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
      return;
    }
}

std::unique_ptr<QMessageBox> Dialogs::MakeMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                                     QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
  // Owned by a window not yet on screen, Qt would place the box over that
  // window's unshown frame at the screen's corner: centred on the screen instead.
  QWidget* parent = owner != nullptr && owner->window()->isVisible() ? owner : nullptr;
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
    s.messages.push_back({message, caption, icon, details});
    if (s.answers.empty()) return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    const auto answer = s.answers.front();
    s.answers.pop_front();
    return answer;
  }
  const auto box = MakeMessageBox(owner, text, caption, icon, buttons, defaultButton);
  return static_cast<QMessageBox::StandardButton>(box->exec());
}

std::optional<QString> Dialogs::TakeFileName() {
  Script& s = TheScript();
  if (!s.scripted) return std::nullopt;
  if (s.fileNames.empty()) return QString();
  QString name = s.fileNames.front();
  s.fileNames.pop_front();
  return name;
}

QString Dialogs::OpenFileName(QWidget* owner, const QString& filter, const QString& defaultSuffix) {
  if (auto scripted = TakeFileName()) return *scripted;
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(defaultSuffix);
  InFrontOfStayOnTop(dialog);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString Dialogs::SaveFileName(QWidget* owner, const QString& filter, const QString& defaultSuffix,
                              const QString& initialPath) {
  if (auto scripted = TakeFileName()) return *scripted;
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(defaultSuffix);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the wizard asks its own question
  dialog.selectFile(initialPath);
  InFrontOfStayOnTop(dialog);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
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

void Dialogs::OpenUrl(const QString& url) {
  Script& s = TheScript();
  if (s.scripted) {
    s.urls.push_back(url);
    return;
  }
  if (!platform::OpenUrl(url.toStdString()))
    Message(QApplication::activeWindow(), QStringLiteral("无法打开网页，请在浏览器中打开：") + url,
            QStringLiteral("提示"), QMessageBox::Information);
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
