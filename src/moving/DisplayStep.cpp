/*
 * Computes what the moving screen shows for one item and, on the way, settles the item's status
 * from its pictures. ShowBaobeiState counts picture states, writes the log lines, sets the grid
 * cell and status, and adds the totals. SettleAsFailed forces "2". Both change status through
 * SetStatus, so an optional StatusTally stays in step and the totals need no recount.
 * BaobeiGridSelectCell reuses ShowBaobeiState for a selected row, without a tally or a notice.
 * RefreshPercent and RefreshCounters derive progress from baobeiCount and a fresh count of the
 * table.
 */
#include "moving/DisplayStep.h"

#include <charconv>
#include <limits>

#include "moving/MovingTexts.h"
#include "package/PackageFormat.h"

namespace kestrum {

namespace {

constexpr std::string_view kDone = "1";
constexpr std::string_view kFailed = "2";
constexpr std::string_view kCrLf = "\r\n";

// Any status other than "1" or "2", such as "0" or an empty one, falls into other.
size_t& Bucket(StatusTally& tally, std::string_view status) {
  if (status == kDone) return tally.done;
  if (status == kFailed) return tally.failed;
  return tally.other;
}

// The tally is changed before the assignment because Change needs the old status. Setting "2" on
// an item already at "2" moves the count out of and back into the same bucket.
void SetStatus(baobeiStru& item, std::string_view status, StatusTally* tally) {
  if (tally) tally->Change(item.status, status);
  item.status = status;
}

std::string ErrorLine(const baobeiStru& item) {
  return texts::kItemOpen + FieldText(item.title) + texts::kAnalysisFailedClose;
}

void AddTotals(DisplayStep& step, const RunTables& tables, const StatusTally& tally) {
  step.totals = text::GbkText(TotalsLine(tables.baobeiList.size(), tally.done, tally.failed));
}

void SetCell(DisplayStep& step, const baobeiStru& item, const std::string& text) {
  if (auto row = GridRowOf(item)) step.cell = GridCell{*row, text::GbkText(text)};
}

}  // namespace

StatusTally StatusTally::Count(const std::vector<baobeiStru>& items) {
  StatusTally tally;
  for (const auto& item : items) ++Bucket(tally, item.status);
  return tally;
}

// The tally must already count `from`; the bucket is a size_t and would wrap below zero.
void StatusTally::Change(std::string_view from, std::string_view to) {
  --Bucket(*this, from);
  ++Bucket(*this, to);
}

std::optional<int> GridRowOf(const baobeiStru& item) {
  int row = 0;
  const char* first = item.rowNo.data();
  const char* last = first + item.rowNo.size();
  const auto [end, ec] = std::from_chars(first, last, row);
  // Example: "4" gives row 5. "", "3a" and "-1" give nullopt, and so does INT_MAX, because adding
  // one would overflow.
  if (ec != std::errc() || end != last || row < 0 || row == std::numeric_limits<int>::max()) return std::nullopt;
  return row + 1;
}

TextColour StatusCellColour(std::string_view cellText) {
  if (cellText == texts::kCellDone) return TextColour::Blue;
  if (cellText == texts::kCellFailed) return TextColour::Red;
  return TextColour::Black;
}

std::string TotalsLine(size_t items, size_t done, size_t failed) {
  return texts::kTotalsOpen + std::to_string(items) + texts::kTotalsDone + std::to_string(done) + texts::kFailedCount +
         std::to_string(failed);
}

DisplayStep ShowBaobeiState(RunTables& tables, baobeiStru& item, bool notify, StatusTally* tally,
                            const PictureLedger* ledger) {
  DisplayStep step;
  if (!item.errorMsg.empty()) {
    step.log = {{text::GbkText(ErrorLine(item)), TextColour::Black}, {text::GbkText(item.errorMsg), TextColour::Black}};
    // The item stays unsettled, but the totals still follow the table: a
    // repair has reset items to "0" before a run that may end right here.
    AddTotals(step, tables, tally ? *tally : StatusTally::Count(tables.baobeiList));
    return step;
  }

  size_t pending = 0, moved = 0, failed = 0;
  std::string failures, notes;
  // An item whose rowNo does not parse is looked up in the ledger as row 0.
  const int row = GridRowOf(item).value_or(0);
  for (size_t k = 0; k < item.images.size(); ++k) {
    const imageStru& image = item.images[k];
    if (image.status == 0) {
      ++pending;
    } else if (image.status == 1) {
      ++moved;
      // Counted as moved, but the seller must be able to tell these from transfers.
      const std::optional<ReuseMark> reused = ledger ? ledger->MarkOf(row, k) : std::nullopt;
      // A picture deleted by a repair still counts as moved but gets only this note. Its wording
      // depends on whether a replacement picture address is set.
      if (image.removedByRepair) {
        notes += texts::kPictureOpen + image.url + ")" + texts::kPictureDeleted +
                 (tables.replaceImageUrl.empty() ? texts::kDeletedFromDescription : texts::kDeletedForPlaceholder) +
                 std::string(kCrLf);
        continue;
      }
      // The missing-address note comes before the reuse note, so a picture gets at most one of the
      // two.
      if (image.newUrl.empty())
        notes += texts::kPictureOpen + image.url + ")" + texts::kNoNewAddress + std::string(kCrLf);
      else if (reused)
        notes += texts::kPictureOpen + image.url + ")" + texts::kReusedPicture + image.newUrl + std::string(kCrLf);
    } else if (image.status == 2) {
      ++failed;
      failures += texts::kPictureOpen + image.url + texts::kPictureFailedClose + image.errorMsg;
      failures += kCrLf;
    }
  }

  step.log.push_back({text::GbkText(texts::kItemOpen + FieldText(item.title) + texts::kSummaryPictures +
                                    std::to_string(item.images.size()) + texts::kSummaryMoved + std::to_string(moved) +
                                    texts::kFailedCount + std::to_string(failed) + std::string(kCrLf)),
                      TextColour::Black});
  if (!notes.empty()) step.log.push_back({text::GbkText(std::move(notes)), TextColour::Black});
  if (!failures.empty()) {
    step.log.push_back({text::GbkText(std::move(failures)), TextColour::Red});
    if (item.repairCount > 0) {
      step.log.push_back({text::GbkText(texts::kRepairAdvice1), TextColour::Black});
      step.log.push_back({text::GbkText(texts::kRepairAdvice2), TextColour::Black});
    }
  }

  // Any pending picture leaves the status alone. Otherwise, no failures gives "1" and any failure
  // gives "2". Example: pictures at 1, 1 and 2 count moved 2, failed 1, so the cell shows failed
  // and the status becomes "2". Pictures with other states are not counted, so an item with no
  // pictures is settled as "1".
  if (pending > 0) {
    SetCell(step, item, texts::kCellProcessing);
  } else if (failed == 0) {
    SetStatus(item, kDone, tally);
    SetCell(step, item, texts::kCellDone);
  } else {
    SetCell(step, item, texts::kCellFailed);
    SetStatus(item, kFailed, tally);
  }

  // Counted after settling, so the totals already include this item's new status.
  const StatusTally counted = tally ? *tally : StatusTally::Count(tables.baobeiList);
  AddTotals(step, tables, counted);
  // The notice is due only when every item of the table is at "1", since "0" counts as other.
  step.completionNotice = notify && counted.failed == 0 && counted.other == 0;
  return step;
}

DisplayStep SettleAsFailed(RunTables& tables, baobeiStru& item, StatusTally* tally) {
  DisplayStep step;
  step.log = {{text::GbkText(ErrorLine(item)), TextColour::Black}};
  if (!item.errorMsg.empty()) step.log.push_back({text::GbkText(item.errorMsg), TextColour::Black});
  SetStatus(item, kFailed, tally);
  SetCell(step, item, texts::kCellFailed);
  AddTotals(step, tables, tally ? *tally : StatusTally::Count(tables.baobeiList));
  return step;
}

std::optional<DisplayStep> BaobeiGridSelectCell(RunTables& tables, int row, const PictureLedger* ledger) {
  // Row 0 is the header; rows 1 to size map to index row - 1.
  if (row < 1 || static_cast<size_t>(row) > tables.baobeiList.size()) return std::nullopt;
  baobeiStru& item = tables.baobeiList[static_cast<size_t>(row) - 1];
  // Items not yet processed show nothing. Others are shown with notify off and no tally.
  if (item.status == "0") return std::nullopt;
  return ShowBaobeiState(tables, item, false, nullptr, ledger);
}

MessageBoxRequest CompletionNoticeBox() {
  return {text::GbkText(texts::kCompletionNotice), text::GbkText(texts::kNoticeCaption), MessageIcon::None};
}

MessageBoxRequest ErrorBox(text::GbkText message) {
  return {std::move(message), text::GbkText(texts::kErrorCaption), MessageIcon::Error};
}

void PresentDisplayStep(MovingView& view, const DisplayStep& step) {
  view.ShowDisplayStep(step);
  if (step.completionNotice) view.ShowMessage(CompletionNoticeBox());
}

std::optional<PercentLine> RefreshPercent(const RunTables& tables) {
  const auto counters = RefreshCounters(tables);
  if (!counters) return std::nullopt;
  PercentLine line;
  line.maximum = counters->total;
  line.position = counters->success + counters->failed;
  // The product is taken in 64 bits so position * 100 cannot overflow int32. Example: total 8 with
  // 3 settled gives 37; a total of 0 gives 0.
  const int64_t percent = line.maximum > 0 ? int64_t{line.position} * 100 / line.maximum : 0;
  line.text = texts::kPercentOpen + std::to_string(percent) + texts::kPercentClose;
  return line;
}

std::optional<RunCounters> RefreshCounters(const RunTables& tables) {
  const int32_t total = tables.baobeiCount;
  if (total < 0) return std::nullopt;
  const StatusTally tally = StatusTally::Count(tables.baobeiList);
  RunCounters counters;
  counters.total = total;
  counters.success = static_cast<int32_t>(tally.done);
  counters.failed = static_cast<int32_t>(tally.failed);
  // notDealt is based on baobeiCount, not on the list's size.
  counters.notDealt = total - counters.success - counters.failed;
  return counters;
}

}  // namespace kestrum
