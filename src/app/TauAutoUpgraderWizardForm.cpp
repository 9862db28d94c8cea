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
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <initializer_list>

#include "app/ApplicationTitle.h"
#include "app/ChineseFonts.h"
#include "app/Dialogs.h"
#include "app/UpgradeFormParts.h"
#include "upgrader/UpgradeWindows.h"

namespace kestrum::app {
namespace {

constexpr int kGroupWidth = 319;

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
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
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
  QFont titleFont = WithSimplifiedChinese(QFont(QStringLiteral("Times New Roman")));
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
  // Taken by a click to be copied, never by the window's first focus: the
  // keyboard stays with the buttons, whose letters answer.
  FileURL->setFocusPolicy(Qt::ClickFocus);
  FileURL->setTextMargins(0, 0, 0, 0);
  FileURL->installEventFilter(this);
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

void TauAutoUpgraderWizardForm::Prepare(const QWidget* mainWindow) {
  const upgrader::TauAutoUpgraderWizard& settings = upgrader_.Wizard();
  const QString name = u' ' + FromUtf8(upgrader::StringUtf8(40999)) + u' ';
  SetLine(AboutLabel, name);
  SetLine(AboutShadow, name);

  if (settings.StayOnTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);

  if (settings.HideFileLocation) {
    FileURL->hide();
    LDownloadingFileFrom->hide();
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
  LCurrentFile->setTitle(u' ' + UpgradeMessage(3) + u' ');
  LAllFiles->setTitle(u' ' + UpgradeMessage(4) + u' ');
  SetLine(LDownloadingFileFrom, UpgradeMessage(5));
  CancelBtn->setText(UpgradeMessage(17));
  LayOut(std::max({kGroupWidth, WizardTitle->width(), finishedTitleWidth, WidestLine() + 12}));

  if (!isVisible()) Place(mainWindow);
  show();
  activateWindow();
}

// Beside the main window where the screen has room (right, else left), else
// over its top-right corner: never over its buttons, where a click meant
// for "下一步" would land on CancelBtn. Without a main window on screen, in
// the middle of the screen.
void TauAutoUpgraderWizardForm::Place(const QWidget* mainWindow) {
  const bool anchored = mainWindow != nullptr && mainWindow->isVisible();
  const QScreen* screen = anchored ? mainWindow->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  if (!anchored) {
    move(area.center() - rect().center());
    return;
  }
  // Not shown yet, the window has no frame of its own: the main window's is
  // the likely one, and a frame larger than any title bar is allowed for.
  const QRect main = mainWindow->frameGeometry();
  const QSize outer = size() + (main.size() - mainWindow->size()).expandedTo(QSize(16, 40));
  constexpr int kGap = 8;
  for (const QPoint& place :
       {QPoint(main.right() + 1 + kGap, main.top()), QPoint(main.left() - kGap - outer.width(), main.top())})
    if (area.contains(QRect(place, outer))) {
      move(place);
      return;
    }
  QPoint place(main.right() + 1 - outer.width(), main.top());
  // Its buttons stay clear whatever the size of the text.
  int buttonsTop = main.bottom();
  for (const QPushButton* button : mainWindow->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
    if (button->isVisible()) buttonsTop = std::min(buttonsTop, button->mapToGlobal(QPoint(0, 0)).y());
  if (place.y() + outer.height() > buttonsTop) place.setY(std::max(area.top(), buttonsTop - outer.height()));
  move(place.x() < area.left() ? QPoint(area.left(), place.y()) : place);
}

// The lines of the groups change as the files come in; the groups are made
// wide enough for the longest they can reasonably get, so the window keeps
// its size.
int TauAutoUpgraderWizardForm::WidestLine() const {
  const upgrader::UpgradeProgressTexts longest = upgrader::FormatProgress(
      {std::string(), 99, 99, 100'000'000'000ull, 999999.9, 999 * 3600 + 59 * 60 + 59, 100, 100});
  int widest = 0;
  for (const std::string& text : {longest.AllDownloading, longest.FileSize, longest.TransferRate, longest.EstimatedTime,
                                  upgrader::Message(5), upgrader::Message(22)})
    widest = std::max(widest, fontMetrics().horizontalAdvance(FromUtf8(text)));
  return widest;
}

// The designed places hold at the designed font (lines 13 pixels high, 16
// apart); taller lines, as Chinese glyphs or a larger scale make them, spread
// the lines and the groups, and the window grows down with them, so that no
// text overlaps a frame or another line.
void TauAutoUpgraderWizardForm::LayOut(int groupWidth) {
  // Measured on texts of the language shown, whose glyphs may come from
  // another font than the window's.
  const int textHeight = std::max({13, LDownloadingFileFrom->sizeHint().height(), LEstimatedTime->sizeHint().height()});
  const int line = std::max(16, textHeight + 3);
  const int urlHeight = std::max(13, FileURL->fontMetrics().height() + 2);
  auto contentsTop = [](QGroupBox* group) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect contents =
        group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, group);
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    return std::max({14, contents.top(), label.bottom() + 2});
  };

  // The heading in its large font, then the groups below it.
  const int groupTop = std::max(34, WizardTitle->geometry().bottom() + 1);
  const bool hidden = FileURL->isHidden();

  LCurrentFile->setGeometry(136, groupTop, groupWidth, 125);
  int y = contentsTop(LCurrentFile);
  const int firstLine = y;
  LDownloadingFileFrom->move(6, y);
  FileURL->setGeometry(10, y + std::max(14, textHeight + 1), groupWidth - 18, urlHeight);
  const int addressLines = FileURL->y() - y + std::max(16, urlHeight + 3);
  y = hidden ? firstLine : y + addressLines;
  for (QLabel* label : {LFileSize, LTransferRate, LEstimatedTime}) {
    label->move(6, y);
    y += line;
  }
  ProgressCurrentFile->setGeometry(6, y + 4, groupWidth - 12, 22);
  const int currentHeight = ProgressCurrentFile->geometry().bottom() + 1 + 7;
  // Without the address the group is as much lower, and 10 pixels further down.
  const int plainHeight = hidden ? currentHeight + addressLines : currentHeight;
  LCurrentFile->setGeometry(136, groupTop + (hidden ? 10 : 0), groupWidth, currentHeight);

  const int allTop = groupTop + plainHeight + 3;
  LAllFiles->setGeometry(136, allTop, groupWidth, 67);
  AllDownloading->move(6, contentsTop(LAllFiles) + 2);
  ProgressAllFiles->setGeometry(6, AllDownloading->y() + line + 6, groupWidth - 12, 22);
  LAllFiles->setFixedHeight(ProgressAllFiles->geometry().bottom() + 1 + 7);

  AfterNote->setGeometry(136, groupTop + 10, groupWidth, AfterNote->height());
  // The name, engraved, heads the line, which starts where the name ends:
  // drawn through it, the line would cross the glyphs at any font size.
  const int nameHeight = AboutLabel->height();
  const int bevelTop = std::max(238, LAllFiles->geometry().bottom() + 1 + 2 + nameHeight / 2);
  const int windowWidth = 136 + groupWidth + 8;
  AboutLabel->move(10, bevelTop - nameHeight / 2);
  AboutShadow->move(11, AboutLabel->y() + 1);
  const int lineLeft = AboutShadow->geometry().right() + 1 + 4;
  Bevel1->setGeometry(lineLeft, bevelTop, windowWidth - 8 - lineLeft, 2);

  // The buttons keep their right edges; a long text widens them leftwards.
  // FinishBtn is made wide enough for both of its texts.
  const int buttonTop = bevelTop + 10;
  const int buttonHeight = std::max(25, CancelBtn->sizeHint().height());
  const int cancelWidth = FitButtonWidth(CancelBtn, 75);
  CancelBtn->setGeometry(windowWidth - 8 - cancelWidth, buttonTop, cancelWidth, buttonHeight);
  FinishBtn->setText(UpgradeMessage(16));
  const int okWidth = FitButtonWidth(FinishBtn, 75);
  FinishBtn->setText(UpgradeMessage(18));
  const int finishWidth = FitButtonWidth(FinishBtn, okWidth);
  FinishBtn->setGeometry(CancelBtn->x() - 9 - finishWidth, buttonTop, finishWidth, buttonHeight);
  setFixedSize(windowWidth, std::max(281, buttonTop + buttonHeight + 8));
}

void TauAutoUpgraderWizardForm::UpdateProgress(const upgrader::UpgradeProgress& progress) {
  const upgrader::UpgradeProgressTexts texts = upgrader::FormatProgress(progress);
  fileUrl_ = FromUtf8(progress.FileURL);
  FileURL->setToolTip(fileUrl_);
  ShowFileUrl();
  SetLine(AllDownloading, FromUtf8(texts.AllDownloading));
  // A line not known yet keeps what it showed.
  if (!texts.FileSize.empty()) SetLine(LFileSize, FromUtf8(texts.FileSize));
  if (!texts.TransferRate.empty()) SetLine(LTransferRate, FromUtf8(texts.TransferRate));
  SetLine(LEstimatedTime, FromUtf8(texts.EstimatedTime));
  if (progress.Known != upgrader::UpgradeProgress::Stage::Receiving) return;
  ProgressCurrentFile->setValue(std::clamp(progress.PercentCurrentFile, 0, 100));
  ProgressAllFiles->setValue(std::clamp(progress.PercentAllFiles, 0, 100));
}

// Too long for its line, the address shows its start and its file name with
// "…" between; taken into the keyboard to be selected and copied, it is whole.
void TauAutoUpgraderWizardForm::ShowFileUrl() {
  const QString shown = FileURL->hasFocus()
                            ? fileUrl_
                            : FileURL->fontMetrics().elidedText(fileUrl_, Qt::ElideMiddle, FileURL->width() - 4);
  if (FileURL->text() == shown) return;
  FileURL->setText(shown);
  FileURL->setCursorPosition(0);
}

bool TauAutoUpgraderWizardForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FileURL && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) ShowFileUrl();
  return QWidget::eventFilter(watched, event);
}

void TauAutoUpgraderWizardForm::ShowFinishedState() {
  finished_ = true;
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
  // Finished, nothing is left to abandon: any way of closing is FinishBtn's.
  const Closing how = closing_ == Closing::Ask && finished_ ? Closing::Finish : closing_;
  closing_ = Closing::Ask;
  bool abort = false;
  if (how == Closing::Ask) {
    // The safe answer is the default: Enter keeps the download.
    const auto answer = Dialogs::Message(this, UpgradeMessage(27), ApplicationTitle(), QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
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
  // Enter presses the focused button, else CancelBtn; Esc presses CancelBtn,
  // and FinishBtn once finished. A disabled button does nothing.
  QPushButton* target = nullptr;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    target = focused != nullptr ? focused : CancelBtn;
  } else if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    target = finished_ ? FinishBtn : CancelBtn;
  }
  if (target == nullptr) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (target->isEnabled()) target->click();
}

}  // namespace kestrum::app
