#pragma once
// Reading and writing the item data package exactly as the listing assistant
// exports it. Fields keep their quotes so rows can be written back byte for
// byte, apart from the rewritten descriptions.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "package/RunTables.h"

namespace kestrum {

// GBK texts of the two column names the reader looks for.
extern const std::string kTitleColumn;        // "宝贝名称"
extern const std::string kDescriptionColumn;  // "宝贝描述"

// What a picture reference whose address holds "taobao" becomes before parsing.
inline constexpr std::string_view kPictureReferenceReplacement = "|;";

// The working text: UTF-16LE behind FF FE converted to GBK, otherwise the
// bytes as they are. A missing file gives an empty text; a file that exists
// but cannot be read throws std::runtime_error.
// With maxFileBytes, only that many bytes from the start are read.
std::string ReadPackageText(const std::filesystem::path& path, size_t maxFileBytes = SIZE_MAX);

// Cuts every picture reference "|http://...;" whose address holds "taobao"
// down to "|;". A reference ends at the nearest ";" and never reaches over a
// tab, a line break or a quote, so one reference never swallows fields or rows
// behind it. Linear in the text.
std::string StripPictureReferences(std::string text);

// The functions below consume their text from the front through a view.
bool ParseHeader(std::string_view& text, RunTables& tables);
void SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& list);
void SkipLineBreak(std::string_view& text);

// A package the reader cannot take without losing or shifting a byte. A
// quoted field whose closing quote is followed by something other than the
// separator or a line break (which the reader would swallow), or that never
// closes; or a record whose fields do not match the column count: a line
// break before the last field, or more fields before the line break. Offsets
// count bytes from the start of the text as handed to the reader.
struct FormatFault {
  enum class Kind { None, CharacterAfterQuote, Unclosed, FieldCount };
  Kind kind = Kind::None;
  size_t at = 0;      // where the fault shows: the character behind the quote, the break or separator, the end
  size_t opened = 0;  // the field's opening quote; for FieldCount the record's first character
  // FieldCount only: the opening quote of a quoted field of the record that
  // runs over a line break, the likely cause; npos without one.
  size_t spanningQuote = static_cast<size_t>(-1);
};

std::string_view ReadField(std::string_view& text, char separator, FormatFault* fault = nullptr);

// Receives the whole percentage of the text consumed, before each field.
using PercentFn = std::function<void(int percent)>;
// With `fault`, the first fault is stored there and reading stops. Every
// record must have exactly the column count of fields, the last one too: a
// record ends at a line break right behind its last field (a separator before
// that break is allowed), or at the end of the text. One blank line between
// records and blank lines after the last are passed over.
void ParseRecords(std::string_view text, size_t total, RunTables& tables, const PercentFn& report = {},
                  FormatFault* fault = nullptr);

// A package refused at load because reading it would lose or shift bytes.
// what() is the seller's sentence in UTF-8, "数据包格式错误：第N行..." naming
// the line (and the column, in characters from 1) in the file.
struct FormatPlace {
  size_t line = 0, column = 0;  // from 1; 0: none
};
class PackageFormatError : public std::runtime_error {
 public:
  // `where` is what the sentence names first; `other` the line where the
  // quote closed or the record ended when that is a later one (0: none);
  // `cause` a quote running over a line break within a miscounted record.
  PackageFormatError(FormatFault::Kind kind, FormatPlace where, size_t other = 0, FormatPlace cause = {});
  FormatFault::Kind kind;
  size_t line, column;
};

// Line and column (from 1, characters of the working text) of a byte offset;
// CR LF, a lone CR and a lone LF each end a line.
std::pair<size_t, size_t> LineAndColumn(std::string_view text, size_t offset);

// Rewrites tables.csvFileName with the current descriptions; does nothing
// when no header was ever parsed. Throws when the file cannot be written.
void SavePackage(const RunTables& tables);

// Writes GBK text as UTF-16LE, optionally behind FF FE. An empty text leaves
// the file alone. Atomic: on failure it throws and the old file stays whole.
void WriteUnicodeText(const std::filesystem::path& path, std::string_view text, bool withBom);

// A column name as other tools may write it, in double quotes (doubled quotes
// inside), is the same name as the bare one.
std::string ColumnNameOf(std::string_view raw);

// A field as the seller wrote it: a field in double quotes loses them and
// its doubled quotes become single ones; any other field stays as it is.
// For showing only (the title in the log and on the command line): the table
// and the file keep the raw field.
std::string FieldText(std::string_view raw);

// Whole percentage with halves rounded to even.
int RoundedPercent(size_t done, size_t total);

}  // namespace kestrum
