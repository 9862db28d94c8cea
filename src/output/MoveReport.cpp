/*
 * Builds the move report as CSV text and writes it to a file. The text starts with a UTF-8
 * byte-order mark and a header row. It then has one row per picture of each item that has
 * pictures, in package order. Each field is quoted only when needed. The outcome and note columns
 * come from the picture's status, its repair flag and, when a ledger is given, the mark for its
 * grid row and picture index. WriteMoveReport writes the whole text atomically.
 */
#include "output/MoveReport.h"

#include <optional>
#include <string_view>

#include "moving/DisplayStep.h"
#include "moving/MovingTexts.h"
#include "package/PackageLoader.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace kestrum {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "行号,宝贝名称,原图片地址,新图片地址,结果,代码,信息";

// The title as the package holds it, with its quotes.
std::string PlainTitle(std::string_view field) {
  // Strips the outer quotes and collapses each doubled quote. For example, the field "a""b" with
  // its outer quotes becomes a"b. A field that is not quoted on both ends is returned unchanged.
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::string(field);
  std::string out;
  for (size_t i = 1; i + 1 < field.size(); ++i) {
    out += field[i];
    if (field[i] == '"' && field[i + 1] == '"') ++i;
  }
  return out;
}

void AddField(std::string& row, std::string_view value) {
  // A comma goes in front of every field except the first of a line. Only values holding a comma,
  // a quote, CR or LF are quoted, with inner quotes doubled: 5" becomes "5""".
  if (!row.empty() && row.back() != '\n') row += ',';
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    row += value;
    return;
  }
  row += '"';
  for (char c : value) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

// Moved, but the service returned no new address: never called moved.
bool KeptOldAddress(const imageStru& image) {
  return image.status == 1 && !image.removedByRepair && image.newUrl.empty();
}

const char* Outcome(const imageStru& image, const std::optional<ReuseMark>& reused) {
  // A picture removed by repair reads as deleted whatever its status. Status 1 splits into kept,
  // reused, uploaded or moved, status 2 is a failure, and any other status is unprocessed.
  if (image.removedByRepair) return "已删除";
  switch (image.status) {
    case 1:
      if (KeptOldAddress(image)) return "保留原地址";
      if (reused) return "已沿用";
      return image.isLocal ? "已上传" : "已搬家";
    case 2:
      return "失败";
  }
  return "未处理";
}

// What the seller reads beside a picture that did not fail.
std::string Note(const imageStru& image, const std::optional<ReuseMark>& reused) {
  if (KeptOldAddress(image)) return text::Utf8FromGbk(texts::kNoNewAddress);
  // The note appears only for a reused picture that moved and was not removed. For example, a mark
  // with earlier false and row 3 reads "沿用第3行宝贝已搬家的图片". A row of 0 or less names "其他宝贝" instead.
  if (!reused || image.status != 1 || image.removedByRepair) return {};
  std::string note = reused->earlier ? "沿用上次未完成的搬家中" : "沿用";
  note += reused->row > 0 ? "第" + std::to_string(reused->row) + "行宝贝" : std::string("其他宝贝");
  return note + "已搬家的图片";
}

}  // namespace

std::string MoveReportText(const RunTables& tables, const PictureLedger* ledger) {
  std::string out(kBom);
  out += kHeader;
  out += "\r\n";
  for (const auto& item : tables.baobeiList) {
    // Items without pictures produce no rows.
    if (item.images.empty()) continue;
    // An item without a grid row shows 0. The same number keys the ledger lookup together with the
    // picture index k.
    const std::string row = std::to_string(GridRowOf(item).value_or(0));
    const std::string title = text::Utf8FromGbk(PlainTitle(item.title));
    const int gridRow = GridRowOf(item).value_or(0);
    for (size_t k = 0; k < item.images.size(); ++k) {
      const imageStru& image = item.images[k];
      const std::optional<ReuseMark> reused = ledger ? ledger->MarkOf(gridRow, k) : std::nullopt;
      std::string line;
      AddField(line, row);
      AddField(line, title);
      AddField(line, text::Utf8FromGbk(image.url));
      AddField(line, image.status == 1 ? text::Utf8FromGbk(image.newUrl) : std::string());
      AddField(line, Outcome(image, reused));
      // Code and message are filled only for a failure that repair did not remove. Other rows
      // leave the code blank and show the note instead.
      const bool failed = image.status == 2 && !image.removedByRepair;
      AddField(line, failed ? image.code : std::string());
      // A network failure recorded without a message gets the standard network message.
      const std::string& message = image.code == texts::kNetworkErrorCode && image.errorMsg.empty()
                                       ? texts::kNetworkErrorMessage
                                       : image.errorMsg;
      AddField(line, failed ? text::Utf8FromGbk(message) : Note(image, reused));
      out += line;
      out += "\r\n";
    }
  }
  return out;
}

void WriteMoveReport(const RunTables& tables, const std::filesystem::path& file, const PictureLedger* ledger) {
  platform::WriteFileAtomically(file, {MoveReportText(tables, ledger)});
}

std::filesystem::path ReportBesideBackup(const std::filesystem::path& backupCopy) {
  // The suffix is appended to the whole file name, extension included, rather than replacing it.
  return std::filesystem::path(backupCopy) += kReportSuffix;
}

}  // namespace kestrum
