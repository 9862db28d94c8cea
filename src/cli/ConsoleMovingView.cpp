/*
 * Shows the move's display steps on a terminal or file. An item's log lines print only once its
 * grid cell shows something other than the processing text, and totals lines get the percentage of
 * rows settled. Track keeps a per-row flag and a running count as cells change, so that percentage
 * needs no scan of the table. Message boxes are printed with their caption in brackets and always
 * answered Ok.
 */
#include "cli/ConsoleMovingView.h"

#include <string_view>

#include "moving/DisplayStep.h"
#include "moving/MovingTexts.h"
#include "platform/Console.h"
#include "platform/TextCodec.h"

namespace kestrum::cli {
namespace {

// A log text may span several lines joined with CR LF; a terminal or a file
// gets each as a line of its own, without a stray carriage return.
void PrintLines(std::FILE* out, std::string_view text, const char* before, const char* after) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // Trailing CR and LF are trimmed first, so no empty last line prints.
  for (size_t start = 0;;) {
    const size_t end = text.find_first_of("\r\n", start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    platform::Print(out, "%s%.*s%s\n", before, static_cast<int>(line.size()), line.data(), after);
    if (end == std::string_view::npos) return;
    // A CR LF pair counts as one break, as does a lone CR or LF; for example, "a\r\nb\nc" prints
    // three lines: a, b and c.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

}  // namespace

ConsoleMovingView::ConsoleMovingView(const RunTables& tables, std::FILE* out, bool colour)
    : out_(out), total_(tables.baobeiList.size()), settled_(tables.baobeiList.size() + 1), colour_(colour) {
  // Items whose status is already 1 or 2 count as settled from the start. Any cell text other than
  // the processing text marks a row settled.
  for (const auto& item : tables.baobeiList)
    if (const auto row = GridRowOf(item); row && (item.status == "1" || item.status == "2"))
      Track({*row, text::GbkText("x")});
}

void ConsoleMovingView::ShowDisplayStep(const DisplayStep& step) {
  if (step.cell) Track(*step.cell);
  const bool settled = step.cell && step.cell->text.Bytes() != texts::kCellProcessing;
  if (step.cell && !settled) return;  // pictures still pending: wait for the item's end
  for (const LogLine& line : step.log) {
    const bool red = line.colour == TextColour::Red && colour_;
    PrintLines(out_, text::Utf8FromGbk(line.text), red ? "\033[31m" : "", red ? "\033[0m" : "");
  }
  if (step.totals) {
    platform::Print(out_, "%s  %s%zu%%)\n", text::Utf8FromGbk(*step.totals).c_str(),
                 text::Utf8FromGbk(texts::kPercentOpen).c_str(), total_ > 0 ? settledCount_ * 100 / total_ : 0);
  }
  std::fflush(out_);
}

MessageAnswer ConsoleMovingView::ShowMessage(const MessageBoxRequest& box) {
  const std::string caption = "[" + text::Utf8FromGbk(box.caption) + "] ";
  PrintLines(out_, text::Utf8FromGbk(box.text), caption.c_str(), "");
  std::fflush(out_);
  return MessageAnswer::Ok;
}

void ConsoleMovingView::Track(const GridCell& cell) {
  if (cell.row <= 0 || static_cast<size_t>(cell.row) >= settled_.size()) return;
  const bool now = cell.text.Bytes() != texts::kCellProcessing;
  // A repeated cell in the same state changes nothing, so a row is never counted twice; a row that
  // goes back to processing is subtracted.
  if (now == static_cast<bool>(settled_[cell.row])) return;
  settled_[cell.row] = now;
  settledCount_ = now ? settledCount_ + 1 : settledCount_ - 1;
}

}  // namespace kestrum::cli
