#include "app/pages/MovingPage.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <utility>

#include "app/Dialogs.h"
#include "app/FileNames.h"
#include "app/ScreenText.h"
#include "app/Tfrmrepaire.h"
#include "app/UiCaller.h"
#include "app/WizardMovingView.h"
#include "app/pages/PageParts.h"
#include "moving/HttpPhotoService.h"
#include "moving/MoveWorker.h"
#include "moving/MovingTexts.h"
#include "moving/Repair.h"
#include "output/MoveReport.h"
#include "output/RememberedLogin.h"
#include "package/PackageFormat.h"
#include "package/PackageLock.h"
#include "platform/SettingsStore.h"
#include "platform/SystemFile.h"

namespace kestrum::app {
namespace {

QColor ColourOf(TextColour colour) {
  switch (colour) {
    case TextColour::Red:
      return QColor(255, 0, 0);
    case TextColour::Blue:
      return QColor(0, 0, 255);
    case TextColour::Black:
      break;
  }
  return QColor(0, 0, 0);
}

// A selected row keeps the status colours readable: a pale selection, and
// each cell's own text colour instead of the selection's.
class KeepCellColours : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    option->palette.setBrush(QPalette::HighlightedText,
                             foreground.isValid() ? foreground.value<QBrush>() : option->palette.text());
    option->palette.setColor(QPalette::Highlight, QColor(0xcc, 0xe4, 0xf7));
  }
};

void AddLogLine(QTextEdit* log, const LogLine& line) {
  QString text = ToScreen(line.text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (text.endsWith(u'\n')) text.chop(1);  // the next addition starts its own line anyway
  log->setTextColor(ColourOf(line.colour));
  log->append(text);
}

}  // namespace

MovingPage::MovingPage(RunTables& tables, UiCaller& ui, std::string serviceUrl, QWidget* parent)
    : QWidget(parent),
      tables_(tables),
      ui_(ui),
      serviceUrl_(std::move(serviceUrl)),
      view_(std::make_unique<WizardMovingView>(*this, ui)) {
  setObjectName(QStringLiteral("tabpageMoving"));
  AddPicture(this, "banner-moving.jpg", 0, 0);
  BaobeiGrid = new QTableWidget(0, 2, this);
  BaobeiGrid->setObjectName(QStringLiteral("BaobeiGrid"));
  BaobeiGrid->setGeometry(8, 60, 781, 200);
  BaobeiGrid->setColumnWidth(0, 639);
  BaobeiGrid->setColumnWidth(1, 86);
  BaobeiGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  BaobeiGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  BaobeiGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  BaobeiGrid->verticalHeader()->hide();
  BaobeiGrid->setItemDelegate(new KeepCellColours(BaobeiGrid));
  MakeLabel(this, QStringLiteral("处理结果:"), 8, 264, 100, 20, "Label1");
  memo1 = new QTextEdit(this);
  memo1->setObjectName(QStringLiteral("memo1"));
  memo1->setReadOnly(true);
  memo1->setGeometry(8, 284, 781, 100);
  memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Label5 = MakeLabel(this, QStringLiteral("正在处理:"), 8, 390, 500, 22, "Label5");
  Label5->setStyleSheet(QStringLiteral("font-weight: bold;"));
  lblstatus = MakeLabel(this, QString(), 520, 390, 260, 22, "lblstatus");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(8, 30, 781, 20);
  ProgressBar1->hide();
  connect(BaobeiGrid, &QTableWidget::cellClicked, this, [this](int row, int) { BaobeiGridSelectCell(row); });
  // Moving through the grid with the keyboard shows the item's log as a click does.
  connect(BaobeiGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
    if (row >= 0 && row != previousRow) BaobeiGridSelectCell(row);
  });
}

MovingPage::~MovingPage() {
  StopMove();
}

void MovingPage::UseBarButtons(QPushButton* repairButton, QPushButton* nextButton) {
  btnrestart = repairButton;
  btnNext = nextButton;
}

void MovingPage::ShowStartLine() {
  ShowRunningLine(ToScreen(text::GbkText(texts::kMovingStartedLine)));
}

void MovingPage::ShowRunningLine(const QString& line) {
  // Every item clears the log at once: a line only added to it would never be seen.
  startLine_ = line;
  memo1->setTextColor(Qt::black);
  memo1->append(line);
}

void MovingPage::RestartLog() {
  memo1->clear();
  if (startLine_.isEmpty()) return;
  memo1->setTextColor(Qt::black);
  memo1->append(startLine_);
}

void MovingPage::DropStartLine() {
  if (startLine_.isEmpty()) return;
  const QString line = std::exchange(startLine_, QString());
  QTextCursor top(memo1->document());
  top.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  if (top.selectedText() != line) return;
  top.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);  // and the line break after it
  top.removeSelectedText();
}

void MovingPage::UseRunSettings(std::filesystem::path settingsFile, std::filesystem::path reportFile,
                                std::string account) {
  settingsFile_ = std::move(settingsFile);
  reportFile_ = std::move(reportFile);
  account_ = std::move(account);
  ledger_.reset();
}

void MovingPage::WriteReport() const {
  if (reportFile_.empty()) return;
  try {
    WriteMoveReport(tables_, reportFile_, ledger_.get());
  } catch (const std::exception&) {
    // The report is a record for the seller; the package itself is written.
  }
}

namespace {

void ShowPackageBusy(QWidget* owner) {
  Dialogs::Message(owner, QStringLiteral("这个数据包正在被另一个搬家或修复使用，请等它结束后再试。"),
                   QStringLiteral("错误"), QMessageBox::Critical);
}

}  // namespace

void MovingPage::StartMove() {
  mover_.Wait();  // the last run has ended: its buttons led here
  std::optional<PackageLock> lock = PackageLock::Try(platform::PathFromUtf8(tables_.csvFileName));
  if (!lock) {
    DropStartLine();  // no move started
    ShowPackageBusy(window());
    btnNext->setEnabled(true);
    btnrestart->setEnabled(true);
    return;
  }
  StartMove(std::move(*lock));
}

void MovingPage::StartMove(PackageLock held) {
  mover_.Wait();
  packageLock_ = std::move(held);
  // A stopped service stays stopped, so every run gets its own.
  photoService_ = std::make_unique<HttpPhotoService>(serviceUrl_);
  MoveOptions options;
  if (!settingsFile_.empty()) {
    std::string damagedCopy;
    const platform::SettingsStore store(settingsFile_);
    options.jobs = ReadMoveJobs(store, &damagedCopy);
    options.reuse = ReadMoveReuse(store);
    // The store has kept the damaged file aside: the seller hears of it once.
    if (!damagedCopy.empty())
      Dialogs::Message(window(),
                       QStringLiteral("设置文件已损坏，已另存为：%1\n本次搬家使用默认设置。")
                           .arg(ScreenFileName(std::string_view(damagedCopy))),
                       QStringLiteral("提示"), QMessageBox::Information);
  }
  if (options.reuse) {
    if (!ledger_) ledger_ = std::make_shared<PictureLedger>();
    options.ledger = ledger_;
    // Without a backup copy there is no program folder to keep a journal in.
    if (!reportFile_.empty()) options.journal = JournalPlace{reportFile_.parent_path(), serviceUrl_, account_};
  }
  worker_ = std::make_unique<MoveWorker>(tables_, *photoService_, *view_, options);
  // The report is written on the worker's thread: the tables are the run's until it ends.
  mover_.Start(
      this,
      [this, worker = worker_.get()] {
        if (worker->Run().end != RunEnd::Stopped) WriteReport();
      },
      [this] {
        DropStartLine();
        GiveBackButtons();
      });
}

void MovingPage::GiveBackButtons() {
  packageLock_.reset();
  for (QPushButton* button : {btnrestart, btnNext})
    if (held_.erase(button) > 0) button->setEnabled(true);
}

void MovingPage::StopMove() {
  if (!IsMoving()) return;
  worker_->Stop();
  ui_.Abandon();
  mover_.WaitAndDiscard();
  packageLock_.reset();
}

void MovingPage::Repair() {
  // One repair at a time, and none while a move still writes the package
  // and the report: both would write them.
  if (IsMoving() || repairing_) return;
  std::optional<PackageLock> lock = PackageLock::Try(platform::PathFromUtf8(tables_.csvFileName));
  if (!lock) return ShowPackageBusy(window());
  repairing_ = true;
  const struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{repairing_};
  Tfrmrepaire dialog(window());
  const int result = Dialogs::Exec(dialog);
  const RepairChoice choice = result == Tfrmrepaire::kRepair   ? RepairChoice::Retry
                              : result == Tfrmrepaire::kDelete ? RepairChoice::Delete
                                                               : RepairChoice::Cancel;
  if (ApplyRepairChoice(tables_, *this, choice)) {
    // Until its first item is shown the log would stay empty.
    memo1->clear();
    ShowRunningLine(QStringLiteral("正在修复错误图片...（图片较多或网络繁忙等情况会影响修复速度，请耐心等待）"));
    StartMove(std::move(*lock));  // no other run can step in between
  } else if (choice == RepairChoice::Delete) {
    WriteReport();
    // Deleting showed every settled item in turn: the log goes back to the selected one.
    const int row = BaobeiGrid->currentRow();
    if (const auto step = row >= 0 ? kestrum::BaobeiGridSelectCell(tables_, row + 1, ledger_.get()) : std::nullopt)
      ShowDisplayStep(*step);
    else
      memo1->clear();
  }
}

void MovingPage::BaobeiGridSelectCell(int row) {
  if (IsMoving()) return;
  if (const auto step = kestrum::BaobeiGridSelectCell(tables_, row + 1, ledger_.get())) ShowDisplayStep(*step);
}

void MovingPage::FillGrid() {
  BaobeiGrid->setRowCount(tables_.baobeiCount);
  settled_.assign(static_cast<size_t>(std::max(tables_.baobeiCount, 0)), false);
  settledCount_ = 0;
  for (int k = 0; k < tables_.baobeiCount; ++k) {
    auto& item = tables_.baobeiList[static_cast<size_t>(k)];
    item.repairCount = 0;
    BaobeiGrid->setItem(k, 0, new QTableWidgetItem(ToScreen(text::GbkText(FieldText(item.title)))));
    BaobeiGrid->setItem(k, 1, new QTableWidgetItem(QString()));
    BaobeiGrid->item(k, 1)->setTextAlignment(Qt::AlignCenter);
  }
}

// The percentage line follows the cells as items settle (the tables are the
// worker's while it runs), as the command line's view does.
void MovingPage::TrackSettled(int row, const std::string& cellText) {
  if (row < 0 || static_cast<size_t>(row) >= settled_.size()) return;
  const bool now = !cellText.empty() && cellText != texts::kCellProcessing;
  if (now == settled_[static_cast<size_t>(row)]) return;
  settled_[static_cast<size_t>(row)] = now;
  settledCount_ += now ? 1 : -1;
  const int total = static_cast<int>(settled_.size());
  PercentLine line;
  line.maximum = total;
  line.position = settledCount_;
  line.text = texts::kPercentOpen + std::to_string(total > 0 ? settledCount_ * 100 / total : 0) + texts::kPercentClose;
  ShowPercent(line);
}

void MovingPage::ShowGridHeader() {
  BaobeiGrid->setHorizontalHeaderLabels({QStringLiteral("宝贝标题"), QStringLiteral("状态")});
}

void MovingPage::ShowPercent(const PercentLine& line) {
  ProgressBar1->setMaximum(line.maximum);
  ProgressBar1->setValue(line.position);
  lblstatus->setText(ToScreen(text::GbkText(line.text)));
}

void MovingPage::SetProgressMaximum(int maximum) {
  ProgressBar1->setMaximum(maximum);
}

QWidget* MovingPage::Control(MovingControl control) {
  switch (control) {
    case MovingControl::Log:
      return memo1;
    case MovingControl::Grid:
      return BaobeiGrid;
    case MovingControl::RepairButton:
      return btnrestart;
    case MovingControl::NextButton:
      return btnNext;
  }
  return nullptr;
}

void MovingPage::SetEnabled(MovingControl control, bool enabled) {
  QWidget* widget = Control(control);
  // The run gives the repair and Next buttons back before its report is
  // written; they wait until the run has wholly ended.
  const bool heldBack = control == MovingControl::RepairButton || control == MovingControl::NextButton;
  if (heldBack && enabled && IsMoving()) {
    held_.insert(widget);
    return;
  }
  if (heldBack) held_.erase(widget);
  widget->setEnabled(enabled);
}

void MovingPage::SetVisible(MovingControl control, bool visible) {
  Control(control)->setVisible(visible);
}

void MovingPage::ClearLog() {
  RestartLog();
}

void MovingPage::SelectRow(int row) {
  BaobeiGrid->setCurrentCell(row - 1, 0);
  if (QTableWidgetItem* item = BaobeiGrid->item(row - 1, 0)) BaobeiGrid->scrollToItem(item);
}

void MovingPage::SetStatusCell(const GridCell& cell) {
  // Row 0 of the item grid is its header; the table's rows start below it.
  QTableWidgetItem* item = BaobeiGrid->item(cell.row - 1, 1);
  if (!item) return;
  TrackSettled(cell.row - 1, cell.text.Bytes());
  item->setText(ToScreen(cell.text));
  item->setForeground(ColourOf(StatusCellColour(cell.text.Bytes())));
}

void MovingPage::ShowDisplayStep(const DisplayStep& step) {
  RestartLog();
  for (const LogLine& line : step.log) AddLogLine(memo1, line);
  if (step.cell) SetStatusCell(*step.cell);
  if (step.totals) Label5->setText(ToScreen(*step.totals));
}

MessageAnswer MovingPage::ShowMessage(const MessageBoxRequest& box) {
  const QMessageBox::Icon icon = box.icon == MessageIcon::Error         ? QMessageBox::Critical
                                 : box.icon == MessageIcon::Information ? QMessageBox::Information
                                                                        : QMessageBox::NoIcon;
  const auto answer = Dialogs::Message(window(), ToScreen(box.text), ToScreen(box.caption), icon);
  return answer == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Closed;
}

}  // namespace kestrum::app
