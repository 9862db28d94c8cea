#pragma once
// The report of a move: one row per picture of every item the run took up,
// with the item's row number, title, old and new address, the outcome and
// the service's code and message. UTF-8 with a byte-order mark, so that the
// spreadsheet programs sellers use open it with the Chinese texts intact.

#include <filesystem>
#include <string>

#include "moving/PictureLedger.h"
#include "package/RunTables.h"

namespace kestrum {

// The whole report as it goes into the file. A picture moved without a new
// address reads "保留原地址" with the reason; with the run's ledger one that
// took over another place's result reads "已沿用", naming the item whose
// transfer it was.
std::string MoveReportText(const RunTables& tables, const PictureLedger* ledger = nullptr);

// Writes the report, replacing the file whole. Throws std::runtime_error.
void WriteMoveReport(const RunTables& tables, const std::filesystem::path& file, const PictureLedger* ledger = nullptr);

// Where the wizard keeps the report of a run: beside the backup copy of its
// package, named after it, so that pruning old copies takes it along.
std::filesystem::path ReportBesideBackup(const std::filesystem::path& backupCopy);

}  // namespace kestrum
