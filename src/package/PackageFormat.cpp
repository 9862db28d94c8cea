#include "package/PackageFormat.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/AtomicFile.h"
#include "platform/SystemFile.h"
#include "platform/TextCodec.h"

namespace kestrum {

const std::string kTitleColumn = "\xB1\xA6\xB1\xB4\xC3\xFB\xB3\xC6";
const std::string kDescriptionColumn = "\xB1\xA6\xB1\xB4\xC3\xE8\xCA\xF6";

namespace {

constexpr size_t kColumnLineMinLength = 81;  // "longer than 80 bytes", break included

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool Contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

// Trims the head lines and the column line: a NUL is no blank there, it is
// kept as read.
std::string_view TrimLine(std::string_view s) {
  auto blank = [](char c) { return c != '\0' && IsBlank(c); };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A lone UTF-16 surrogate is no character, in GB18030 either. The working
// text keeps it as a four-byte sequence GB18030 leaves unassigned (from
// 84 32 81 30, beyond U+FFFF's 84 31 A4 39), which no character converts to,
// and the package gets the same code unit back when it is written.
constexpr uint16_t kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;

void AppendLoneSurrogate(std::string& out, uint16_t unit) {
  const unsigned s = unit - kFirstSurrogate;  // 0 to 2047
  out += '\x84';
  out += static_cast<char>(0x32 + s / 1260);
  out += static_cast<char>(0x81 + s % 1260 / 10);
  out += static_cast<char>(0x30 + s % 10);
}

// The lone surrogate of the four bytes at `at`, or 0.
uint16_t LoneSurrogateAt(std::string_view text, size_t at) {
  if (at + 4 > text.size() || text[at] != '\x84') return 0;
  const auto b1 = static_cast<unsigned char>(text[at + 1]), b2 = static_cast<unsigned char>(text[at + 2]),
             b3 = static_cast<unsigned char>(text[at + 3]);
  if (b1 < 0x32 || b1 > 0x33 || b2 < 0x81 || b2 > 0xFE || b3 < 0x30 || b3 > 0x39) return 0;
  const unsigned s = (b1 - 0x32) * 1260 + (b2 - 0x81) * 10 + (b3 - 0x30);
  return s <= kLastSurrogate - kFirstSurrogate ? static_cast<uint16_t>(kFirstSurrogate + s) : 0;
}

std::string GbkKeepingLoneSurrogates(std::string_view utf16le) {
  const size_t units = utf16le.size() / 2;
  auto unitAt = [&](size_t k) {
    return static_cast<uint16_t>(static_cast<unsigned char>(utf16le[2 * k]) |
                                 static_cast<unsigned char>(utf16le[2 * k + 1]) << 8);
  };
  std::string out;
  size_t runStart = 0;  // in units
  for (size_t k = 0; k < units; ++k) {
    // A surrogate's high byte is D8 to DF: one test per unit on the way.
    if ((static_cast<unsigned char>(utf16le[2 * k + 1]) & 0xF8) != 0xD8) continue;
    const uint16_t u = unitAt(k);
    if (u < 0xDC00 && k + 1 < units && unitAt(k + 1) >= 0xDC00 && unitAt(k + 1) <= kLastSurrogate) {
      ++k;  // a pair: a character like any other
      continue;
    }
    if (runStart == 0 && out.empty()) out.reserve(utf16le.size());
    out += text::GbkFromUtf16Le(utf16le.substr(2 * runStart, 2 * (k - runStart)));
    AppendLoneSurrogate(out, u);
    runStart = k + 1;
  }
  if (runStart == 0) return text::GbkFromUtf16Le(utf16le);
  out += text::GbkFromUtf16Le(utf16le.substr(2 * runStart));
  return out;
}

std::string Utf16KeepingLoneSurrogates(std::string_view gbk) {
  if (gbk.find("\x84\x32") == std::string_view::npos && gbk.find("\x84\x33") == std::string_view::npos)
    return text::Utf16LeFromGbk(gbk);
  std::string out;
  size_t runStart = 0;
  for (size_t i = 0; i < gbk.size();) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    if (b < 0x81 || i + 1 >= gbk.size()) {
      ++i;
    } else if (gbk[i + 1] >= '0' && gbk[i + 1] <= '9') {
      if (const uint16_t unit = LoneSurrogateAt(gbk, i)) {
        out += text::Utf16LeFromGbk(gbk.substr(runStart, i - runStart));
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
        runStart = i + 4;
      }
      i += 4;
    } else {
      i += 2;
    }
  }
  out += text::Utf16LeFromGbk(gbk.substr(std::min(runStart, gbk.size())));
  return out;
}

size_t LineLengthWithBreak(std::string_view text) {
  const size_t lf = text.find('\n');
  return lf == std::string_view::npos ? 0 : lf + 1;
}

}  // namespace

std::string ReadPackageText(const std::filesystem::path& path, size_t maxFileBytes) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  auto fail = [&](int err) {
    return std::runtime_error("Cannot open file \"" + path.string() + "\". " + std::strerror(err));
  };
  const int fd = platform::OpenFile(path, platform::kOpenRead);
  if (fd < 0) throw fail(errno);
  platform::FileStatus st;
  if (platform::StatFile(fd, st) != 0 || !st.regular) {
    const int err = st.directory ? EISDIR : errno;
    platform::CloseFile(fd);
    throw fail(err);
  }
  const size_t size = std::min(static_cast<size_t>(st.size), maxFileBytes);
  if (size == 0) {
    platform::CloseFile(fd);
    return {};
  }
  // Mapped rather than copied: the bytes are needed only until they are
  // decoded, and a copy of a large package costs as much as the decoding.
  const char* map = platform::MapFile(fd, size);
  const int mapErr = errno;
  platform::CloseFile(fd);
  if (!map) throw fail(mapErr);
  const std::string_view bytes(map, size);
  std::string text;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') text = GbkKeepingLoneSurrogates(bytes.substr(2));
  if (text.empty()) text.assign(bytes);
  platform::UnmapFile(map, size);
  return text;
}

std::string StripPictureReferences(std::string text) {
  // A reference is "|http://" up to the nearest ";" in the same field: a tab,
  // a line break or a quote before that ";" means it is no reference. Only a
  // reference whose address holds "taobao" is cut down to "|;"; nothing
  // outside a reference is ever touched.
  constexpr std::string_view kLead = "|http://";
  constexpr std::string_view kTaobao = "taobao";
  constexpr std::string_view kStops = "\t\r\n\";";
  const std::string_view subject(text);
  size_t written = 0, copied = 0;
  size_t stop = 0;  // the nearest stop character found so far, reused by later leads before it
  bool stopValid = false;
  for (size_t s = subject.find(kLead); s != std::string_view::npos; s = subject.find(kLead, s + 1)) {
    if (s < copied) continue;
    const size_t from = s + kLead.size();
    if (!stopValid || stop < from) {
      stop = subject.find_first_of(kStops, from);
      stopValid = true;
    }
    if (stop == std::string_view::npos) break;  // no ";" ahead: no reference anywhere further on
    if (subject[stop] != ';') continue;
    const size_t end = stop + 1;
    const std::string_view reference = subject.substr(s, end - s);
    if (reference.find(kTaobao) != std::string_view::npos) {
      // Each replacement is shorter than its reference, so the result is
      // written over the text in place, always behind where the search reads.
      if (written != copied) std::memmove(text.data() + written, text.data() + copied, s - copied);
      written += s - copied;
      text.replace(written, kPictureReferenceReplacement.size(), kPictureReferenceReplacement);
      written += kPictureReferenceReplacement.size();
      copied = end;
    }
    s = stop;  // the next reference starts behind this one
    stopValid = false;
  }
  if (copied == 0) return text;
  std::memmove(text.data() + written, text.data() + copied, text.size() - copied);
  text.resize(written + text.size() - copied);
  return text;
}

bool ParseHeader(std::string_view& text, RunTables& tables) {
  std::string& head = tables.csvHeadLines;
  head.clear();
  std::string_view columnLine;
  bool found = false;
  size_t p = LineLengthWithBreak(text);
  while (!text.empty() && p > 0) {
    const std::string_view line = text.substr(0, p);
    if (Contains(line, kTitleColumn) && Contains(line, kDescriptionColumn) && line.size() >= kColumnLineMinLength) {
      columnLine = line;
      text.remove_prefix(p);
      found = true;
      break;
    }
    // Joining and trimming the whole as lines come: a blank line adds nothing.
    const std::string_view trimmed = TrimLine(line);
    if (!trimmed.empty()) {
      if (!head.empty()) head += "\r\n";
      head += trimmed;
    }
    text.remove_prefix(p);
    p = LineLengthWithBreak(text);
  }
  if (!found) return false;

  tables.csvSeparator = Contains(columnLine, "\t") ? "\t" : ",";
  if (tables.csvColumns)
    tables.csvColumns->clear();
  else
    tables.csvColumns.emplace();
  SplitText(TrimLine(columnLine), tables.csvSeparator, *tables.csvColumns);
  return true;
}

void SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& list) {
  if (!separator.empty()) {
    for (size_t pos = text.find(separator); pos != std::string_view::npos; pos = text.find(separator)) {
      list.emplace_back(text.substr(0, pos));
      text.remove_prefix(pos + separator.size());
    }
  }
  if (!text.empty()) list.emplace_back(text);
}

void SkipLineBreak(std::string_view& text) {
  if (text.size() >= 2 && text[0] == '\r' && text[1] == '\n')
    text.remove_prefix(2);
  else if (!text.empty() && (text[0] == '\n' || text[0] == '\r'))
    text.remove_prefix(1);
}

std::string_view ReadField(std::string_view& text, char separator, FormatFault* fault) {
  if (text.empty()) return {};
  const char first = text[0];
  if (first == '\r' || first == '\n') {
    SkipLineBreak(text);
    return {};
  }
  if (first == separator) {
    text.remove_prefix(1);
    return {};
  }

  const size_t n = text.size();
  size_t e = n;  // length of the field
  if (first == '"') {
    // Ends at the first quote not followed by another; a doubled quote belongs to the field.
    bool closed = false;
    for (size_t i = 1; i < n;) {
      const void* q = std::memchr(text.data() + i, '"', n - i);
      if (!q) break;
      i = static_cast<size_t>(static_cast<const char*>(q) - text.data());
      if (i + 1 < n && text[i + 1] == '"') {
        i += 2;
        continue;
      }
      e = i + 1;
      closed = true;
      break;
    }
    if (fault) {
      if (!closed)
        *fault = {FormatFault::Kind::Unclosed, 0, 0};
      else if (e < n && text[e] != separator && text[e] != '\r' && text[e] != '\n')
        *fault = {FormatFault::Kind::CharacterAfterQuote, e, 0};
    }
  } else {
    for (size_t i = 1; i < n; ++i) {
      const char c = text[i];
      if (c == separator || c == '\r' || c == '\n') {
        e = i;
        break;
      }
    }
  }

  const std::string_view field = text.substr(0, e);
  // The character behind the field is consumed, whatever it is; a separator
  // right before a line break leaves the break for the row's empty last field.
  if (n < e + 2) {
    text = {};
  } else if (text[e] == separator && (text[e + 1] == '\r' || text[e + 1] == '\n')) {
    text.remove_prefix(e + 1);
  } else {
    text.remove_prefix(e + 1);
    SkipLineBreak(text);
  }
  return field;
}

std::string ColumnNameOf(std::string_view raw) {
  return FieldText(raw);
}

std::string FieldText(std::string_view raw) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::string(raw);
  std::string name;
  raw = raw.substr(1, raw.size() - 2);
  for (size_t i = 0; i < raw.size(); ++i) {
    name.push_back(raw[i]);
    if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') ++i;
  }
  return name;
}

int RoundedPercent(size_t done, size_t total) {
  if (total == 0) return 0;
  // Extended precision and the default rounding mode: halves go to even.
  const long double percent = static_cast<long double>(done) / static_cast<long double>(total) * 100.0L;
  return static_cast<int>(std::nearbyintl(percent));
}

void ParseRecords(std::string_view text, size_t total, RunTables& tables, const PercentFn& report, FormatFault* fault) {
  std::vector<baobeiStru>& list = tables.baobeiList;
  list.clear();
  const std::vector<std::string> noColumns;
  const std::vector<std::string>& columns = tables.csvColumns ? *tables.csvColumns : noColumns;
  const size_t n = columns.size();
  const char separator = tables.csvSeparator.empty() ? ',' : tables.csvSeparator[0];
  auto indexOf = [&](const std::string& name) -> long {
    for (size_t k = 0; k < n; ++k)
      if (ColumnNameOf(columns[k]) == name) return static_cast<long>(k);
    return -1;
  };
  const long t = indexOf(kTitleColumn);
  const long d = indexOf(kDescriptionColumn);

  // Remembers a non-blank character known to lie ahead, so the end-of-data
  // test after each record does not rescan a long blank run again and again.
  const char* nonBlankAhead = nullptr;
  auto restIsBlank = [&](std::string_view rest) {
    if (nonBlankAhead && nonBlankAhead >= rest.data()) return false;
    for (const char& c : rest)
      if (!IsBlank(c)) {
        nonBlankAhead = &c;
        return false;
      }
    return true;
  };
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };

  const char* const start = text.data();
  auto offsetOf = [&](std::string_view at) { return static_cast<size_t>(at.data() - start); };
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t recordStart = 0, spanningQuote = kNone;
  // A record whose fields do not match the columns would be read shifted
  // into the next one, and the save would write that shift into the package.
  auto miscounted = [&](size_t at) { *fault = {FormatFault::Kind::FieldCount, at, recordStart, spanningQuote}; };
  auto addField = [&](std::string_view field, long i) {
    baobeiStru& item = list.back();
    if (i == t) item.title.assign(field);
    if (i == d) {
      item.description.assign(field);
    } else if (d < 0 && i == 0) {
      item.tailCols.append(field);  // no description column: the row goes back exactly as read
    } else if (i < d) {
      item.headCols.append(field);
      item.headCols.push_back(separator);
    } else {
      item.tailCols.push_back(separator);
      item.tailCols.append(field);
    }
  };

  const long last = static_cast<long>(n) - 1;
  long i = 0;
  bool due = true;
  char ended = '\n';  // what ended the last field: a break, the separator, or 0 for the end of the text
  while (!text.empty() && n > 0) {
    if (report) report(RoundedPercent(total - text.size(), total));
    if (due) {
      baobeiStru& item = list.emplace_back();
      item.status = "0";
      item.rowNo = std::to_string(list.size() - 1);
      due = false;
    }
    if (i == 0) {
      SkipLineBreak(text);  // one blank line between records
      recordStart = offsetOf(text);
      spanningQuote = kNone;
    }
    const std::string_view before = text;
    const std::string_view field = ReadField(text, separator, fault);
    if (fault && fault->kind != FormatFault::Kind::None) {
      fault->at += offsetOf(before);
      fault->opened += offsetOf(before);
      return;
    }
    ended = field.size() < before.size() ? before[field.size()] : '\0';
    if (!field.empty() && field[0] == '"' && field.find_first_of("\r\n") != std::string_view::npos)
      spanningQuote = offsetOf(before);
    if (fault && i < last && isBreak(ended)) {
      miscounted(offsetOf(before) + field.size());
      return;
    }
    if (fault && i == last && ended != '\0' && !isBreak(ended) && !(text.empty() || isBreak(text[0]))) {
      miscounted(offsetOf(before) + field.size());
      return;
    }
    addField(field, i);
    ++i;
    if (i == static_cast<long>(n)) {
      i = 0;
      due = true;
      if (ended == separator) {
        // A row ending in a separator: it goes back with the row, and the
        // break it left behind ends this record, so that the next record's
        // skip is free for one blank line.
        list.back().tailCols.push_back(separator);
        SkipLineBreak(text);
      }
      if (restIsBlank(text)) break;
    }
  }
  if (i > 0 && i == last && ended == separator) {
    addField({}, i);  // "...\t" at the very end: the last field is empty
    i = 0;
  }
  if (i > 0) {
    if (fault) {
      miscounted(offsetOf(text));
      return;
    }
    // Without a fault to report, a record cut short by the end of the file
    // counts only from 20 fields on.
    if (i < 20) list.pop_back();
  }
  tables.baobeiCount = static_cast<int32_t>(list.size());
}

namespace {

std::string Place(const FormatPlace& p, bool withColumn) {
  std::string s = "第" + std::to_string(p.line) + "行";
  if (withColumn) s += "第" + std::to_string(p.column) + "列";
  return s;
}

// The seller's sentence, UTF-8 as what() is.
std::string FormatErrorText(FormatFault::Kind kind, FormatPlace where, size_t other, FormatPlace cause) {
  std::string s = "数据包格式错误：";
  switch (kind) {
    case FormatFault::Kind::Unclosed:
      return s + Place(where, true) + "，引号没有结束";
    case FormatFault::Kind::CharacterAfterQuote:
      if (other > where.line)
        return s + Place(where, true) + "的引号到第" + std::to_string(other) + "行才结束，其后应为分隔符";
      return s + Place(where, true) + "，引号后应为分隔符";
    case FormatFault::Kind::FieldCount:
    case FormatFault::Kind::None:
      break;
  }
  s += Place(where, false);
  if (other > where.line) s += "至第" + std::to_string(other) + "行";
  s += "，字段数与列标题不符";
  if (cause.line > 0) s += "（" + Place(cause, true) + "的引号跨行才结束）";
  return s;
}

}  // namespace

PackageFormatError::PackageFormatError(FormatFault::Kind kind, FormatPlace where, size_t other, FormatPlace cause)
    : std::runtime_error(FormatErrorText(kind, where, other, cause)),
      kind(kind),
      line(where.line),
      column(where.column) {}

std::pair<size_t, size_t> LineAndColumn(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, lineStart = 0;
  for (size_t k = 0; k < offset; ++k) {
    if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'))) {
      ++line;
      lineStart = k + 1;
    }
  }
  // A character is one byte below 0x81, four bytes for GB18030's (a digit
  // second), two bytes otherwise.
  size_t column = 1;
  for (size_t k = lineStart; k < offset; ++column) {
    const auto b = static_cast<unsigned char>(text[k]);
    if (b < 0x81 || k + 1 >= text.size())
      k += 1;
    else if (text[k + 1] >= '0' && text[k + 1] <= '9')
      k += 4;
    else
      k += 2;
  }
  return {line, column};
}

void SavePackage(const RunTables& tables) {
  if (!tables.csvColumns) return;
  size_t size = tables.csvHeadLines.size() + 2;
  for (const auto& c : *tables.csvColumns) size += c.size() + 1;
  for (const auto& b : tables.baobeiList) size += 2 + b.headCols.size() + b.description.size() + b.tailCols.size();

  std::string out;
  out.reserve(size + 2);
  if (!Trim(tables.csvHeadLines).empty()) {
    out += tables.csvHeadLines;
    out += "\r\n";
  }
  const auto& columns = *tables.csvColumns;
  for (size_t k = 0; k < columns.size(); ++k) {
    if (k > 0) out += tables.csvSeparator;
    out += columns[k];
  }
  for (const auto& b : tables.baobeiList) {
    out += "\r\n";
    out += b.headCols;
    out += b.description;
    out += b.tailCols;
  }
  out += '\r';  // CR LF with its last character dropped
  WriteUnicodeText(platform::PathFromUtf8(tables.csvFileName), out, true);
}

void WriteUnicodeText(const std::filesystem::path& path, std::string_view text, bool withBom) {
  if (text.empty()) return;
  // Piece by piece, so a large package never needs its whole UTF-16 form in memory.
  constexpr size_t kPiece = 1 << 20;
  platform::AtomicFileWriter writer(path);
  if (withBom) writer.Write("\xFF\xFE");
  while (!text.empty()) {
    const size_t cut = text::GbkCutPoint(text, kPiece);
    writer.Write(Utf16KeepingLoneSurrogates(text.substr(0, cut)));
    text.remove_prefix(cut);
  }
  writer.Commit();
}

}  // namespace kestrum
