#pragma once
// The moving page as the worker sees it. Changes of the screen are posted to
// the UI thread in the order they are made; only a message box, which has an
// answer, is waited for. Calls made on the UI thread itself (the repair) run
// at once.

#include "moving/MovingView.h"

namespace kestrum::platform {
class UiDispatcher;
}

namespace kestrum::app {

class MovingScreen;

class WizardMovingView : public MovingView {
 public:
  WizardMovingView(MovingScreen& screen, platform::UiDispatcher& ui) : screen_(&screen), ui_(ui) {}

  void SetEnabled(MovingControl control, bool enabled) override;
  void SetVisible(MovingControl control, bool visible) override;
  void ClearLog() override;
  void SelectRow(int row) override;
  void SetStatusCell(const GridCell& cell) override;
  void ShowDisplayStep(const DisplayStep& step) override;
  MessageAnswer ShowMessage(const MessageBoxRequest& box) override;

 private:
  MovingScreen* screen_;
  platform::UiDispatcher& ui_;
};

}  // namespace kestrum::app
