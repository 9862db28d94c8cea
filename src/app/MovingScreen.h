#pragma once
// What the moving view may change on the screen: the moving page and the two
// buttons of the window the move switches. UI thread only.

#include "moving/MovingView.h"

class QWidget;

namespace kestrum::app {

class MovingScreen {
 public:
  virtual ~MovingScreen() = default;

  virtual void SetEnabled(MovingControl control, bool enabled) = 0;
  virtual void SetVisible(MovingControl control, bool visible) = 0;
  virtual void ClearLog() = 0;
  virtual void SelectRow(int row) = 0;
  virtual void SetStatusCell(const GridCell& cell) = 0;
  virtual void ShowDisplayStep(const DisplayStep& step) = 0;
  // The window that owns the move's message boxes.
  virtual QWidget* MessageOwner() = 0;
};

}  // namespace kestrum::app
