// kestrum-cli inspect: load a package as the wizard does and show it.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "package/PackageFormat.h"
#include "package/PackageLoader.h"
#include "platform/Console.h"
#include "platform/SystemFile.h"
#include "platform/TextCodec.h"

namespace kestrum::cli {
namespace {

// Builds the --json view. Every GBK text field is converted to UTF-8, while the separator and the
// count go out unchanged. csvColumns is dereferenced without a check, so the package must already
// be loaded.
nlohmann::json ToJson(const RunTables& tables) {
  using text::Utf8FromGbk;
  nlohmann::json columns = nlohmann::json::array();
  for (const auto& c : *tables.csvColumns) columns.push_back(Utf8FromGbk(c));
  nlohmann::json items = nlohmann::json::array();
  for (const auto& b : tables.baobeiList) {
    items.push_back({{"rowNo", Utf8FromGbk(b.rowNo)},
                     {"title", Utf8FromGbk(b.title)},
                     {"headCols", Utf8FromGbk(b.headCols)},
                     {"description", Utf8FromGbk(b.description)},
                     {"tailCols", Utf8FromGbk(b.tailCols)}});
  }
  return {{"separator", tables.csvSeparator},
          {"headLines", Utf8FromGbk(tables.csvHeadLines)},
          {"columns", std::move(columns)},
          {"count", tables.baobeiCount},
          {"items", std::move(items)}};
}

// Prints one summary line, then one row per item. The row shown is rowNo parsed as decimal plus
// one, so rowNo "0" prints as 1; a rowNo that is not a number also prints as 1, because strtol
// returns 0.
void PrintTable(const RunTables& tables) {
  // Any separator other than a tab is reported as "comma".
  platform::Print(stdout, "%s  separator %s, %zu columns, %d items\n", tables.csvFileName.c_str(),
              tables.csvSeparator == "\t" ? "tab" : "comma", tables.csvColumns->size(), tables.baobeiCount);
  platform::Print(stdout, "%6s  %10s  %s\n", "row", "desc bytes", "title");
  for (const auto& b : tables.baobeiList) {
    // "desc bytes" is the size of the description as stored, before any conversion to UTF-8.
    platform::Print(stdout, "%6ld  %10zu  %s\n", std::strtol(b.rowNo.c_str(), nullptr, 10) + 1, b.description.size(),
                text::Utf8FromGbk(FieldText(b.title)).c_str());
  }
}

}  // namespace

int Inspect(const Args& args) {
  std::string path;
  bool json = false;
  for (const auto& a : args) {
    if (a == "--json")
      json = true;
    else if (path.empty() && !a.starts_with("--"))
      path = a;
    else {
      platform::Print(stderr, "usage: kestrum-cli inspect PACKAGE.csv [--json]\n");
      return kExitUsage;
    }
  }
  if (path.empty()) {
    platform::Print(stderr, "usage: kestrum-cli inspect PACKAGE.csv [--json]\n");
    return kExitUsage;
  }
  // The loader reads a missing file as an empty package; say what is wrong instead.
  std::error_code ec;
  // The error_code overloads keep a stat failure from throwing. A path that exists but is not a
  // regular file, such as a directory, gets its own message.
  if (!std::filesystem::is_regular_file(platform::PathFromUtf8(path), ec)) {
    platform::Print(stderr, "kestrum-cli: cannot open '%s': %s\n", path.c_str(),
                 std::filesystem::exists(platform::PathFromUtf8(path), ec) ? "not a regular file"
                                                                          : "No such file or directory");
    return kExitFailure;
  }
  // A trial open reports permission and similar failures with errno's text; the temporary stream
  // closes at once.
  if (!std::ifstream(platform::PathFromUtf8(path), std::ios::binary)) {
    platform::Print(stderr, "kestrum-cli: cannot open '%s': %s\n", path.c_str(), std::strerror(errno));
    return kExitFailure;
  }

  RunTables tables;
  tables.csvFileName = path;
  if (!LoadPackage(tables)) {
    platform::Print(stderr, "csv文件格式不合法!\n");
    return kExitFailure;
  }
  if (json)
    // Through Put, so a Windows console shows its Chinese whatever its code page.
    platform::Put(stdout, ToJson(tables).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n');
  else
    PrintTable(tables);
  return kExitOk;
}

}  // namespace kestrum::cli
