#pragma once
// The moving page as the worker sees it: every call runs on the UI thread
// while the worker waits. Calls made on the UI thread itself (the repair)
// run at once.

#include "moving/MovingView.h"

namespace kestrum::app {

class TfrmMain;
class UiCaller;

class WizardMovingView : public MovingView {
 public:
  WizardMovingView(TfrmMain* window, UiCaller& ui) : window_(window), ui_(ui) {}

  void SetEnabled(MovingControl control, bool enabled) override;
  void SetVisible(MovingControl control, bool visible) override;
  void ClearLog() override;
  void SelectRow(int row) override;
  void SetStatusCell(const GridCell& cell) override;
  void ShowDisplayStep(const DisplayStep& step) override;
  MessageAnswer ShowMessage(const MessageBoxRequest& box) override;

  // The same drawing, for callers already on the UI thread.
  static void Show(TfrmMain* window, const DisplayStep& step);

 private:
  TfrmMain* window_;
  UiCaller& ui_;
};

}  // namespace kestrum::app
