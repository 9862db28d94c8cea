#pragma once
// The moving page as the worker sees it. The worker runs on its own thread and
// makes one call per change of the screen, in the order the user is to see
// them: the wizard posts each change to the UI thread and waits only for a
// message box, the command-line tool prints, tests record. Texts are GBK
// (text::GbkText); the screen converts them.
//
// After MoveWorker::Stop() no new call starts, but a call already in flight is
// not cut short: an adapter that waits for the UI thread must let that call
// return once the window is closing, or the worker never sees the stop.

#include <optional>
#include <vector>

#include "platform/GbkText.h"

namespace kestrum {

enum class TextColour { Black, Red, Blue };

// The controls of the moving page whose state the move switches.
enum class MovingControl { Log, Grid, RepairButton, NextButton };

// One addition to the log view. It starts a new line and spans several lines
// where it holds CR LF.
struct LogLine {
  text::GbkText text;
  TextColour colour = TextColour::Black;
  bool operator==(const LogLine&) const = default;
};

// The status cell (column 1) of a grid row; row 0 is the header. Its colour
// follows from the text: see StatusCellColour.
struct GridCell {
  int row = 0;
  text::GbkText text;
  bool operator==(const GridCell&) const = default;
};

// Everything one display step shows: the log view is cleared and receives
// `log`; the cell and the totals line change only when set.
struct DisplayStep {
  std::vector<LogLine> log;
  std::optional<GridCell> cell;
  std::optional<text::GbkText> totals;
  // The completion notice is due; the caller shows it after the step.
  bool completionNotice = false;
};

enum class MessageIcon { None, Information, Error };

// A message box owned by the main window, with an OK button only.
struct MessageBoxRequest {
  text::GbkText text;
  text::GbkText caption;
  MessageIcon icon = MessageIcon::None;
};

// OK, or the box was closed some other way (close box, Esc).
enum class MessageAnswer { Ok, Closed };

class MovingView {
 public:
  virtual ~MovingView() = default;

  virtual void SetEnabled(MovingControl control, bool enabled) = 0;
  virtual void SetVisible(MovingControl control, bool visible) = 0;
  virtual void ClearLog() = 0;
  // Makes the grid row current, scrolling to it.
  virtual void SelectRow(int row) = 0;
  virtual void SetStatusCell(const GridCell& cell) = 0;
  virtual void ShowDisplayStep(const DisplayStep& step) = 0;
  // Returns when the box has been closed.
  virtual MessageAnswer ShowMessage(const MessageBoxRequest& box) = 0;
};

}  // namespace kestrum
