#include "output/MoveReport.h"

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
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::string(field);
  std::string out;
  for (size_t i = 1; i + 1 < field.size(); ++i) {
    out += field[i];
    if (field[i] == '"' && field[i + 1] == '"') ++i;
  }
  return out;
}

void AddField(std::string& row, std::string_view value) {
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

const char* Outcome(const imageStru& image) {
  if (image.removedByRepair) return "已删除";
  switch (image.status) {
    case 1:
      return image.isLocal ? "已上传" : "已搬家";
    case 2:
      return "失败";
  }
  return "未处理";
}

}  // namespace

std::string MoveReportText(const RunTables& tables) {
  std::string out(kBom);
  out += kHeader;
  out += "\r\n";
  for (const auto& item : tables.baobeiList) {
    if (item.images.empty()) continue;
    const std::string row = std::to_string(GridRowOf(item).value_or(0));
    const std::string title = text::Utf8FromGbk(PlainTitle(item.title));
    for (const auto& image : item.images) {
      std::string line;
      AddField(line, row);
      AddField(line, title);
      AddField(line, text::Utf8FromGbk(image.url));
      AddField(line, image.status == 1 ? text::Utf8FromGbk(image.newUrl) : std::string());
      AddField(line, Outcome(image));
      const bool failed = image.status == 2 && !image.removedByRepair;
      AddField(line, failed ? image.code : std::string());
      const std::string& message =
          image.code == texts::kNetworkErrorCode && image.errorMsg.empty() ? texts::kNetworkErrorMessage : image.errorMsg;
      AddField(line, failed ? text::Utf8FromGbk(message) : std::string());
      out += line;
      out += "\r\n";
    }
  }
  return out;
}

void WriteMoveReport(const RunTables& tables, const std::filesystem::path& file) {
  platform::WriteFileAtomically(file, {MoveReportText(tables)});
}

std::filesystem::path ReportBesideBackup(const std::filesystem::path& backupCopy) {
  return std::filesystem::path(backupCopy) += kReportSuffix;
}

}  // namespace kestrum
