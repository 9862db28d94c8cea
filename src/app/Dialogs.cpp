#include "app/Dialogs.h"

#include <QFileDialog>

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

}  // namespace

QMessageBox::StandardButton Dialogs::Message(QWidget* owner, const QString& text, const QString& caption,
                                             QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
  Script& s = TheScript();
  if (s.scripted) {
    s.messages.push_back({text, caption, icon});
    if (s.answers.empty()) return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    const auto answer = s.answers.front();
    s.answers.pop_front();
    return answer;
  }
  QMessageBox box(icon, caption, text, buttons, owner);
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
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
  platform::OpenUrl(url.toStdString());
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
