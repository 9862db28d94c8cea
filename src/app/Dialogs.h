#pragma once
// Every modal question the wizard asks goes through here, so tests can
// answer message boxes and file dialogs from a script instead of a person.

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace kestrum::app {

struct MessageRecord {
  QString text, caption;
  QMessageBox::Icon icon;
  // The technical part after "详细信息：", shown folded away in the box.
  QString details;
  // The window the box would stand in front of (its parent); null for a box
  // centred on the screen.
  QPointer<QWidget> parent;
};

class Dialogs {
 public:
  // A message box; returns the button pressed.
  static QMessageBox::StandardButton Message(QWidget* owner, const QString& text, const QString& caption,
                                             QMessageBox::Icon icon,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
  // The open or save dialog those show (the save one never asks to overwrite).
  static std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, QFileDialog::AcceptMode mode,
                                                     const QString& filter, const QString& defaultSuffix,
                                                     const QString& initialPath);
  // An empty text when the user cancels.
  static QString OpenFileName(QWidget* owner, const QString& filter, const QString& defaultSuffix);
  static QString SaveFileName(QWidget* owner, const QString& filter, const QString& defaultSuffix,
                              const QString& initialPath);

  // Runs a modal dialog and returns its result.
  static int Exec(QDialog& dialog);

  // The box Message shows, ready to run.
  static std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                                     QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton);
  // A window that opens while another one stays on top of everything (the
  // upgrade's progress window) would open under it and look frozen. It takes
  // that window as its parent where it can (the desktop keeps a dialog above
  // its parent): this returns that window, else `owner`.
  static QWidget* FrontWindow(QWidget* owner);
  // A dialog whose parent is fixed is put into the stay-on-top layer
  // instead. Call it before the window is shown.
  static void InFrontOfStayOnTop(QWidget& window);

  // Opens a page with the desktop's handler. Where nothing can open it, a
  // box says so: `fallback` (by default, that the page cannot be opened)
  // and `toCopy` (by default, the address) on a line of its own to copy.
  static void OpenUrl(const QString& url, const QString& fallback = QString(), const QString& toCopy = QString());
  // That box: the sentence, and the text whole on one line, selected.
  static std::unique_ptr<QMessageBox> MakeCopyBox(QWidget* owner, const QString& sentence, const QString& toCopy);

  // Test hooks: queued answers are used, in order, instead of showing
  // anything; every message box is recorded.
  static void SetNextAnswer(QMessageBox::StandardButton answer);
  static void SetNextFileName(const QString& path);  // "" answers as a cancel
  static void SetNextDialogResult(int result);
  static const std::deque<MessageRecord>& Messages();
  static const std::deque<QString>& OpenedUrls();
  // What was scripted but never asked for, one line each; a test that leaves
  // some has not run the flow it meant to.
  static QStringList UnusedScript();
  static void ResetForTests();

 private:
  static std::optional<QString> TakeFileName();
};

}  // namespace kestrum::app
