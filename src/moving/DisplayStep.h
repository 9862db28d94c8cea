#pragma once
// The display step: shows one item and at the same time settles its status
// from the states of its pictures. Also the grid's colours, the totals line,
// the percentage line and the run counters. Pure logic over the run tables;
// the screen gets the result through MovingView.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "moving/MovingView.h"
#include "moving/PictureLedger.h"
#include "package/RunTables.h"

namespace kestrum {

// How many items are done ("1"), failed ("2") or anything else. The worker
// keeps one up to date so a step does not recount the whole table.
struct StatusTally {
  size_t done = 0;
  size_t failed = 0;
  size_t other = 0;

  static StatusTally Count(const std::vector<baobeiStru>& items);
  void Change(std::string_view from, std::string_view to);
};

// Grid row of an item (rowNo + 1); nullopt when rowNo is not a number.
std::optional<int> GridRowOf(const baobeiStru& item);

// "完成" blue, "出错" red, any other text black.
TextColour StatusCellColour(std::string_view cellText);

std::string TotalsLine(size_t items, size_t done, size_t failed);

// Shows the item and settles it. An item with an error message is only
// shown with its error and the totals, and left unsettled. With a tally, it must hold the
// counts of tables.baobeiList and is kept up to date. A moved picture for
// which the service returned no new address gets a line that says so, and
// with the run's ledger one that took over another place's result says that.
DisplayStep ShowBaobeiState(RunTables& tables, baobeiStru& item, bool notify, StatusTally* tally = nullptr,
                            const PictureLedger* ledger = nullptr);

// Settles an item that kept failing on the network as failed ("2"), showing
// its error message like any unsettled item, with the cell "出错".
DisplayStep SettleAsFailed(RunTables& tables, baobeiStru& item, StatusTally* tally = nullptr);

// What selecting grid row `row` shows: nothing for the header, a row
// without an item or an item still at "0". With the ledger of the run, the
// pictures it took over say so again.
std::optional<DisplayStep> BaobeiGridSelectCell(RunTables& tables, int row, const PictureLedger* ledger = nullptr);

MessageBoxRequest CompletionNoticeBox();
// An error box "错误" with the given text.
MessageBoxRequest ErrorBox(text::GbkText message);

// Shows the step, then the completion notice when it is due, waiting for it.
void PresentDisplayStep(MovingView& view, const DisplayStep& step);

// The hidden progress bar and the percentage line.
struct PercentLine {
  int32_t maximum = 0;
  int32_t position = 0;
  std::string text;  // "(处理百分比:" percentage "%)"
};
// nullopt when baobeiCount is negative.
std::optional<PercentLine> RefreshPercent(const RunTables& tables);

// The counters of an unfinished run.
struct RunCounters {
  int32_t total = 0;
  int32_t success = 0;
  int32_t failed = 0;
  int32_t notDealt = 0;  // total - success - failed
};
// nullopt when baobeiCount is negative.
std::optional<RunCounters> RefreshCounters(const RunTables& tables);

}  // namespace kestrum
