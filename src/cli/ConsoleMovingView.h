#pragma once
// The moving page on a terminal: each item's lines once it is settled or
// shows an error, then the totals and the share of items done.

#include <cstdio>
#include <vector>

#include "moving/MovingView.h"
#include "package/RunTables.h"

namespace kestrum::cli {

class ConsoleMovingView : public MovingView {
 public:
  // colour: failure lines in red (for a terminal).
  ConsoleMovingView(const RunTables& tables, std::FILE* out, bool colour);

  void SetEnabled(MovingControl, bool) override {}
  void SetVisible(MovingControl, bool) override {}
  void ClearLog() override {}
  void SelectRow(int) override {}
  void SetStatusCell(const GridCell& cell) override { Track(cell); }
  void ShowDisplayStep(const DisplayStep& step) override;
  MessageAnswer ShowMessage(const MessageBoxRequest& box) override;

 private:
  // Which rows show a settled status, kept as cells change, so the share of
  // items done never needs a count over the whole table.
  void Track(const GridCell& cell);

  std::FILE* out_;
  size_t total_;
  std::vector<char> settled_;
  size_t settledCount_ = 0;
  bool colour_;
};

}  // namespace kestrum::cli
