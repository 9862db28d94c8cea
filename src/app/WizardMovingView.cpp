/*
 * Wraps each MovingView call in a lambda for the dispatcher: six screen changes go through Post,
 * and ShowMessage goes through platform::Ask.
 */
#include "app/WizardMovingView.h"

#include "platform/UiDispatcher.h"

namespace kestrum::app {

// Every call carries its arguments by value: a posted call runs after this
// one has returned.

void WizardMovingView::SetEnabled(MovingControl control, bool enabled) {
  // The lambda holds a copy of the page pointer rather than this, so the posted call touches only
  // the page.
  ui_.Post([s = screen_, control, enabled] { s->SetEnabled(control, enabled); });
}

void WizardMovingView::SetVisible(MovingControl control, bool visible) {
  ui_.Post([s = screen_, control, visible] { s->SetVisible(control, visible); });
}

void WizardMovingView::ClearLog() {
  ui_.Post([s = screen_] { s->ClearLog(); });
}

void WizardMovingView::SelectRow(int row) {
  ui_.Post([s = screen_, row] { s->SelectRow(row); });
}

void WizardMovingView::SetStatusCell(const GridCell& cell) {
  ui_.Post([s = screen_, cell] { s->SetStatusCell(cell); });
}

void WizardMovingView::ShowDisplayStep(const DisplayStep& step) {
  ui_.Post([s = screen_, step] { s->ShowDisplayStep(step); });
}

MessageAnswer WizardMovingView::ShowMessage(const MessageBoxRequest& box) {
  // value_or turns an empty result from Ask into Closed, so the worker always gets an answer it
  // can act on.
  return platform::Ask(ui_, [s = screen_, box] { return s->ShowMessage(box); }).value_or(MessageAnswer::Closed);
}

}  // namespace kestrum::app
