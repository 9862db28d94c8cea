#include "cli/ConsoleMovingView.h"

#include "moving/DisplayStep.h"
#include "moving/MovingTexts.h"
#include "platform/TextCodec.h"

namespace kestrum::cli {

ConsoleMovingView::ConsoleMovingView(const RunTables& tables, std::FILE* out, bool colour)
    : out_(out), total_(tables.baobeiList.size()), settled_(tables.baobeiList.size() + 1), colour_(colour) {
  for (const auto& item : tables.baobeiList)
    if (const auto row = GridRowOf(item); row && (item.status == "1" || item.status == "2"))
      Track({*row, text::GbkText("x")});
}

void ConsoleMovingView::ShowDisplayStep(const DisplayStep& step) {
  if (step.cell) Track(*step.cell);
  const bool settled = step.cell && step.cell->text.Bytes() != texts::kCellProcessing;
  if (step.cell && !settled) return;  // pictures still pending: wait for the item's end
  for (const LogLine& line : step.log) {
    std::string text = text::Utf8FromGbk(line.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const bool red = line.colour == TextColour::Red && colour_;
    std::fprintf(out_, "%s%s%s\n", red ? "\033[31m" : "", text.c_str(), red ? "\033[0m" : "");
  }
  if (step.totals) {
    std::fprintf(out_, "%s  %s%zu%%)\n", text::Utf8FromGbk(*step.totals).c_str(),
                 text::Utf8FromGbk(texts::kPercentOpen).c_str(), total_ > 0 ? settledCount_ * 100 / total_ : 0);
  }
  std::fflush(out_);
}

MessageAnswer ConsoleMovingView::ShowMessage(const MessageBoxRequest& box) {
  std::fprintf(out_, "[%s] %s\n", text::Utf8FromGbk(box.caption).c_str(), text::Utf8FromGbk(box.text).c_str());
  std::fflush(out_);
  return MessageAnswer::Ok;
}

void ConsoleMovingView::Track(const GridCell& cell) {
  if (cell.row <= 0 || static_cast<size_t>(cell.row) >= settled_.size()) return;
  const bool now = cell.text.Bytes() != texts::kCellProcessing;
  if (now == static_cast<bool>(settled_[cell.row])) return;
  settled_[cell.row] = now;
  settledCount_ = now ? settledCount_ + 1 : settledCount_ - 1;
}

}  // namespace kestrum::cli
