#pragma once
// The moving page as the worker sees it: carries every call over to the page
// on the UI thread. Changes of the screen are posted in the order they are
// made; only a message box, which has an answer, is waited for. Calls made
// on the UI thread itself run at once.

#include "moving/MovingView.h"

namespace kestrum::platform {
class UiDispatcher;
}

namespace kestrum::app {

class WizardMovingView : public MovingView {
 public:
  // screen: the moving page, used on the UI thread only.
  WizardMovingView(MovingView& screen, platform::UiDispatcher& ui) : screen_(&screen), ui_(ui) {}

  void SetEnabled(MovingControl control, bool enabled) override;
  void SetVisible(MovingControl control, bool visible) override;
  void ClearLog() override;
  void SelectRow(int row) override;
  void SetStatusCell(const GridCell& cell) override;
  void ShowDisplayStep(const DisplayStep& step) override;
  // Closed when the window gave up waiting.
  MessageAnswer ShowMessage(const MessageBoxRequest& box) override;

 private:
  MovingView* screen_;
  platform::UiDispatcher& ui_;
};

}  // namespace kestrum::app
