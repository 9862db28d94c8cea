#include "app/WizardMovingView.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

#include "app/Dialogs.h"
#include "app/ScreenText.h"
#include "app/TfrmMain.h"
#include "app/UiCall.h"
#include "moving/DisplayStep.h"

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

QWidget* ControlOf(TfrmMain* w, MovingControl control) {
  switch (control) {
    case MovingControl::Log:
      return w->memo1;
    case MovingControl::Grid:
      return w->BaobeiGrid;
    case MovingControl::RepairButton:
      return w->btnrestart;
    case MovingControl::NextButton:
      return w->btnNext;
  }
  return nullptr;
}

void AddLogLine(QTextEdit* log, const LogLine& line) {
  QString text = ToScreen(line.text);
  text.replace("\r\n", "\n");
  if (text.endsWith('\n')) text.chop(1);  // the next addition starts its own line anyway
  log->setTextColor(ColourOf(line.colour));
  log->append(text);
}

void SetCell(TfrmMain* w, const GridCell& cell) {
  // Row 0 of the item grid is its header; the table's rows start below it.
  QTableWidgetItem* item = w->BaobeiGrid->item(cell.row - 1, 1);
  if (!item) return;
  item->setText(ToScreen(cell.text));
  item->setForeground(ColourOf(StatusCellColour(cell.text)));
}

}  // namespace

void WizardMovingView::SetEnabled(MovingControl control, bool enabled) {
  ui_.Call([=, w = window_] { ControlOf(w, control)->setEnabled(enabled); });
}

void WizardMovingView::SetVisible(MovingControl control, bool visible) {
  ui_.Call([=, w = window_] { ControlOf(w, control)->setVisible(visible); });
}

void WizardMovingView::ClearLog() {
  ui_.Call([w = window_] { w->memo1->clear(); });
}

void WizardMovingView::SelectRow(int row) {
  ui_.Call([=, w = window_] {
    w->BaobeiGrid->setCurrentCell(row - 1, 0);
    if (QTableWidgetItem* item = w->BaobeiGrid->item(row - 1, 0)) w->BaobeiGrid->scrollToItem(item);
  });
}

void WizardMovingView::SetStatusCell(const GridCell& cell) {
  ui_.Call([=, w = window_] { SetCell(w, cell); });
}

void WizardMovingView::Show(TfrmMain* w, const DisplayStep& step) {
  w->memo1->clear();
  for (const LogLine& line : step.log) AddLogLine(w->memo1, line);
  if (step.cell) SetCell(w, *step.cell);
  if (step.totals) w->Label5->setText(ToScreen(*step.totals));
}

void WizardMovingView::ShowDisplayStep(const DisplayStep& step) {
  ui_.Call([&, w = window_] { Show(w, step); });
}

MessageAnswer WizardMovingView::ShowMessage(const MessageBoxRequest& box) {
  QMessageBox::Icon icon = box.icon == MessageIcon::Error         ? QMessageBox::Critical
                           : box.icon == MessageIcon::Information ? QMessageBox::Information
                                                                  : QMessageBox::NoIcon;
  QMessageBox::StandardButton answer = QMessageBox::NoButton;
  ui_.Call([&, w = window_] { answer = Dialogs::Message(w, ToScreen(box.text), ToScreen(box.caption), icon); });
  return answer == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Closed;
}

}  // namespace kestrum::app
