/*
 * A moving page for tests that records instead of drawing. Each override appends a readable UTF-8
 * event string to `events`, ShowDisplayStep also keeps the whole step, and ShowMessage keeps the
 * box. Every message box is answered with Ok, after the optional onMessage hook has run. Tests
 * compare `events` with exact strings or count them with Count, and read step logs through LogOf.
 * The name helpers supply the words used in those strings.
 */
#pragma once
// A moving page that records every call, in UTF-8 so expectations read
// plainly, and answers every message box with OK.

#include <functional>
#include <string>
#include <vector>

#include "moving/DisplayStep.h"
#include "moving/MovingView.h"
#include "platform/TextCodec.h"

namespace kestrum::test {

// The GBK bytes are converted to UTF-8 so expectations can be written as plain UTF-8 literals. One
// overload takes raw bytes and the other takes GbkText.
inline std::string U(const std::string& gbk) {
  return text::Utf8FromGbk(gbk);
}
inline std::string U(const text::GbkText& gbk) {
  return text::Utf8FromGbk(gbk);
}

// RepairButton is named "Repair" and NextButton "Next", which gives events such as "hide Repair"
// or "disable Next".
inline const char* ControlName(MovingControl c) {
  switch (c) {
    case MovingControl::Log:
      return "Log";
    case MovingControl::Grid:
      return "Grid";
    case MovingControl::RepairButton:
      return "Repair";
    case MovingControl::NextButton:
      return "Next";
  }
  // Reached only for a value outside the enumerators above. The same "?" fallback ends ColourName
  // and IconName.
  return "?";
}

inline const char* ColourName(TextColour c) {
  switch (c) {
    case TextColour::Black:
      return "black";
    case TextColour::Red:
      return "red";
    case TextColour::Blue:
      return "blue";
  }
  return "?";
}

inline const char* IconName(MessageIcon i) {
  switch (i) {
    case MessageIcon::None:
      return "none";
    case MessageIcon::Information:
      return "information";
    case MessageIcon::Error:
      return "error";
  }
  return "?";
}

// "cell 3 完成 blue".
inline std::string CellEvent(const GridCell& cell) {
  // The colour comes from StatusCellColour applied to the cell's raw text bytes, not from a field
  // of the cell, so "完成" yields blue.
  return "cell " + std::to_string(cell.row) + " " + U(cell.text) + " " +
         ColourName(StatusCellColour(cell.text.Bytes()));
}

class RecordingView : public MovingView {
 public:
  // "enable Next", "hide Repair", "clear log", "select 2", "cell 2 处理中 black",
  // "step", "message 错误 error: TEXT".
  std::vector<std::string> events;
  std::vector<DisplayStep> steps;
  std::vector<MessageBoxRequest> messages;
  // Runs before Ok is returned, which lets a test act while the box is shown.
  std::function<void(const MessageBoxRequest&)> onMessage;

  void SetEnabled(MovingControl control, bool enabled) override {
    events.push_back(std::string(enabled ? "enable " : "disable ") + ControlName(control));
  }
  void SetVisible(MovingControl control, bool visible) override {
    events.push_back(std::string(visible ? "show " : "hide ") + ControlName(control));
  }
  void ClearLog() override { events.push_back("clear log"); }
  void SelectRow(int row) override { events.push_back("select " + std::to_string(row)); }
  void SetStatusCell(const GridCell& cell) override { events.push_back(CellEvent(cell)); }
  void ShowDisplayStep(const DisplayStep& step) override {
    events.push_back("step");
    steps.push_back(step);
  }
  MessageAnswer ShowMessage(const MessageBoxRequest& box) override {
    events.push_back("message " + U(box.caption) + " " + IconName(box.icon) + ": " + U(box.text));
    messages.push_back(box);
    if (onMessage) onMessage(box);
    return MessageAnswer::Ok;
  }

  // The log of a step as "colour: text" lines, in UTF-8.
  static std::vector<std::string> LogOf(const DisplayStep& step) {
    std::vector<std::string> lines;
    // Each line keeps any "\r\n" of its own. For example, "black: 宝贝(t1)，商品图片共1张 完成:1 出错:0\r\n".
    for (const auto& line : step.log) lines.push_back(std::string(ColourName(line.colour)) + ": " + U(line.text));
    return lines;
  }

  size_t Count(const std::string& event) const {
    // Counts whole-string matches only; a prefix does not count.
    size_t n = 0;
    for (const auto& e : events) n += e == event;
    return n;
  }
};

}  // namespace kestrum::test
