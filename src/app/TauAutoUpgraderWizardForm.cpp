#include "app/TauAutoUpgraderWizardForm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <initializer_list>

#include "app/ApplicationTitle.h"
#include "app/Dialogs.h"
#include "app/UpgradeFormParts.h"
#include "upgrader/UpgradeWindows.h"

namespace kestrum::app {
namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  label->move(left, top);
  return label;
}

QProgressBar* MakeBar(QWidget* parent, const char* name, int top) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QLatin1String(name));
  bar->setGeometry(6, top, 307, 22);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

// Autosized like the rest of the window's lines.
void SetLine(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

}  // namespace

TauAutoUpgraderWizardForm::TauAutoUpgraderWizardForm(upgrader::UpgradeWindowsHost& upgrader)
    : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      upgrader_(upgrader) {
  setObjectName(QStringLiteral("TauAutoUpgraderWizardForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(463, 281);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setGeometry(10, 10, 120, 220);
  Image1 = new QLabel(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(1, 1, 118, 218);
  Image1->setScaledContents(true);
  Image1->setPixmap(UpgradePicture());

  WizardTitle = MakeLabel(this, "WizardTitle", 136, 10);
  QFont titleFont(QStringLiteral("Times New Roman"));
  titleFont.setPixelSize(19);
  titleFont.setBold(true);
  titleFont.setItalic(true);
  WizardTitle->setFont(titleFont);

  AfterNote = MakeLabel(this, "AfterNote", 136, 44);
  AfterNote->setWordWrap(true);
  AfterNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  AfterNote->setGeometry(136, 44, 319, 0);

  LCurrentFile = new QGroupBox(this);
  LCurrentFile->setObjectName(QStringLiteral("LCurrentFile"));
  LCurrentFile->setGeometry(136, 34, 319, 125);
  LDownloadingFileFrom = MakeLabel(LCurrentFile, "LDownloadingFileFrom", 6, 14);
  FileURL = new QLineEdit(LCurrentFile);
  FileURL->setObjectName(QStringLiteral("FileURL"));
  FileURL->setGeometry(10, 28, 301, 13);
  FileURL->setFrame(false);
  // Selectable and copyable, never typed over.
  FileURL->setReadOnly(true);
  FileURL->setTextMargins(0, 0, 0, 0);
  FileURL->setStyleSheet(
      QStringLiteral("QLineEdit { background: palette(window); color: palette(highlight); "
                     "padding: 0px; margin: 0px; }"));
  LFileSize = MakeLabel(LCurrentFile, "LFileSize", 6, 44);
  LTransferRate = MakeLabel(LCurrentFile, "LTransferRate", 6, 60);
  LEstimatedTime = MakeLabel(LCurrentFile, "LEstimatedTime", 6, 76);
  ProgressCurrentFile = MakeBar(LCurrentFile, "ProgressCurrentFile", 96);

  LAllFiles = new QGroupBox(this);
  LAllFiles->setObjectName(QStringLiteral("LAllFiles"));
  LAllFiles->setGeometry(136, 162, 319, 67);
  AllDownloading = MakeLabel(LAllFiles, "AllDownloading", 6, 16);
  ProgressAllFiles = MakeBar(LAllFiles, "ProgressAllFiles", 38);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  Bevel1->setGeometry(10, 238, 447, 2);

  // The name twice, one pixel apart in two colours, looks engraved.
  AboutShadow = MakeLabel(this, "AboutShadow", 31, 234);
  QPalette light = AboutShadow->palette();
  light.setColor(QPalette::WindowText, palette().color(QPalette::Light));
  AboutShadow->setPalette(light);
  AboutLabel = MakeLabel(this, "AboutLabel", 30, 233);
  QPalette dark = AboutLabel->palette();
  dark.setColor(QPalette::WindowText, palette().color(QPalette::Dark));
  AboutLabel->setPalette(dark);
  AboutLabel->setAttribute(Qt::WA_TranslucentBackground);

  FinishBtn = new QPushButton(this);
  FinishBtn->setObjectName(QStringLiteral("FinishBtn"));
  FinishBtn->setEnabled(false);
  connect(FinishBtn, &QPushButton::clicked, this, &TauAutoUpgraderWizardForm::FinishBtnClick);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(CancelBtn, &QPushButton::clicked, this, &TauAutoUpgraderWizardForm::CancelBtnClick);
}

void TauAutoUpgraderWizardForm::Prepare() {
  const upgrader::TauAutoUpgraderWizard& settings = upgrader_.Wizard();
  const QString name = u' ' + FromUtf8(upgrader::StringUtf8(40999)) + u' ';
  SetLine(AboutLabel, name);
  SetLine(AboutShadow, name);

  if (settings.StayOnTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);

  if (settings.HideFileLocation && !FileURL->isHidden()) {  // once, when the window is reused
    FileURL->hide();
    LDownloadingFileFrom->hide();
    LFileSize->move(LFileSize->x(), LDownloadingFileFrom->y());
    LTransferRate->move(LTransferRate->x(), LFileSize->y() + 16);
    LEstimatedTime->move(LEstimatedTime->x(), LTransferRate->y() + 16);
    ProgressCurrentFile->move(ProgressCurrentFile->x(), LEstimatedTime->y() + 20);
    LCurrentFile->setGeometry(LCurrentFile->x(), LCurrentFile->y() + 10, LCurrentFile->width(),
                              LCurrentFile->height() - 30);
  }

  if (!settings.Pic118x218.empty()) {
    QPixmap own;
    if (own.loadFromData(reinterpret_cast<const uchar*>(settings.Pic118x218.data()),
                         static_cast<uint>(settings.Pic118x218.size())) &&
        !own.isNull())
      Image1->setPixmap(own);
  }

  SetLine(LEstimatedTime, UpgradeMessage(22));
  setWindowTitle(UpgradeMessage(0));
  // A heading longer than the groups widens the window; it is measured with
  // the finished state's heading too, so the window never changes size.
  SetLine(WizardTitle, UpgradeMessage(2));
  const int finishedTitleWidth = WizardTitle->width();
  SetLine(WizardTitle, UpgradeMessage(1));
  Widen(std::max(WizardTitle->width(), finishedTitleWidth) - LCurrentFile->width());
  LCurrentFile->setTitle(u' ' + UpgradeMessage(3) + u' ');
  LAllFiles->setTitle(u' ' + UpgradeMessage(4) + u' ');
  SetLine(LDownloadingFileFrom, UpgradeMessage(5));
  CancelBtn->setText(UpgradeMessage(17));

  // The buttons keep their right edges; a long text widens them leftwards.
  // FinishBtn is made wide enough for both of its texts.
  const int cancelWidth = FitButtonWidth(CancelBtn, 75);
  CancelBtn->setGeometry(width() - 8 - cancelWidth, 248, cancelWidth, 25);
  FinishBtn->setText(UpgradeMessage(16));
  const int okWidth = FitButtonWidth(FinishBtn, 75);
  FinishBtn->setText(UpgradeMessage(18));
  const int finishWidth = FitButtonWidth(FinishBtn, okWidth);
  FinishBtn->setGeometry(CancelBtn->x() - 9 - finishWidth, 248, finishWidth, 25);
  // A window without an owner is not centred by Qt itself.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr && !isVisible())
    move(screen->availableGeometry().center() - rect().center());
  show();
  activateWindow();
}

void TauAutoUpgraderWizardForm::Widen(int extra) {
  if (extra <= 0) return;
  setFixedWidth(width() + extra);
  for (QWidget* w : std::initializer_list<QWidget*>{AfterNote, LCurrentFile, LAllFiles, FileURL, ProgressCurrentFile,
                                                    ProgressAllFiles, Bevel1})
    w->resize(w->width() + extra, w->height());
}

void TauAutoUpgraderWizardForm::UpdateProgress(const upgrader::UpgradeProgress& progress) {
  const upgrader::UpgradeProgressTexts texts = upgrader::FormatProgress(progress);
  FileURL->setText(FromUtf8(progress.FileURL));
  FileURL->setCursorPosition(0);
  SetLine(AllDownloading, FromUtf8(texts.AllDownloading));
  SetLine(LFileSize, FromUtf8(texts.FileSize));
  SetLine(LTransferRate, FromUtf8(texts.TransferRate));
  SetLine(LEstimatedTime, FromUtf8(texts.EstimatedTime));
  ProgressCurrentFile->setValue(std::clamp(progress.PercentCurrentFile, 0, 100));
  ProgressAllFiles->setValue(std::clamp(progress.PercentAllFiles, 0, 100));
}

void TauAutoUpgraderWizardForm::ShowFinishedState() {
  SetLine(WizardTitle, UpgradeMessage(2));
  AfterNote->setText(FromUtf8(upgrader::FormatMessage(10, {ApplicationTitle().toStdString()})));
  AfterNote->setFixedHeight(AfterNote->heightForWidth(AfterNote->width()));
  LCurrentFile->hide();
  LAllFiles->hide();
  CancelBtn->setEnabled(false);
  FinishBtn->setText(UpgradeMessage(16));
  FinishBtn->setEnabled(true);
  // The seller's Enter must reach FinishBtn, not the main window behind.
  activateWindow();
  FinishBtn->setFocus();
}

void TauAutoUpgraderWizardForm::Dismiss() {
  closing_ = Closing::Dismiss;
  close();
}

void TauAutoUpgraderWizardForm::FinishBtnClick() {
  closing_ = Closing::Finish;
  close();
}

void TauAutoUpgraderWizardForm::CancelBtnClick() {
  // Later, like the title bar's close box, so the question comes from one place.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TauAutoUpgraderWizardForm::closeEvent(QCloseEvent* event) {
  const Closing how = closing_;
  closing_ = Closing::Ask;
  bool abort = false;
  if (how == Closing::Ask) {
    const auto answer = Dialogs::Message(this, UpgradeMessage(27), ApplicationTitle(), QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
    abort = true;
  }
  event->accept();
  hide();
  if (how == Closing::Dismiss) return;
  // The abort comes first: in the finished state the completion goes on with
  // the run at once, and would restart before a later abort could stop it.
  // The abort frees this window, hence the host held here.
  upgrader::UpgradeWindowsHost& host = upgrader_;
  if (abort) host.AbortUpgrade(false);
  host.SetCompletion();
}

void TauAutoUpgraderWizardForm::keyPressEvent(QKeyEvent* event) {
  if (PressMarkedButton(*this, *event)) return;
  // Enter presses the focused button, else CancelBtn; Esc presses CancelBtn.
  // A disabled button does nothing.
  QPushButton* target = nullptr;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    target = focused != nullptr ? focused : CancelBtn;
  } else if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    target = CancelBtn;
  }
  if (target == nullptr) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (target->isEnabled()) target->click();
}

}  // namespace kestrum::app
