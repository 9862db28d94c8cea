#pragma once
// What the repair button does once the seller has answered the repair dialog.
// Runs on the UI thread, only while no worker runs.

#include "moving/MovingView.h"
#include "package/RunTables.h"

namespace kestrum {

// The repair dialog's results.
enum class RepairChoice {
  Retry = 1,   // "修复错误图片"
  Delete = 6,  // "删除错误图片"
  Cancel = 2,  // "取消", Enter, or the close box
};

// Replaces the failed pictures of every failed item by replaceImageUrl (an
// empty one removes them), settles those items as done, shows each settled
// item and writes the package. Items still at "0" (a run stopped before them)
// stay pending; pictures a stop code kept from being sent keep their address,
// and their item stays failed. Only when none is pending is the repair button hidden and the
// completion notice shown. When the write fails the seller sees why, and the
// repair button stays so the write can be tried again; no notice then.
void DeleteFailedPictures(RunTables& tables, MovingView& view);

// Takes up every item not done again (status "0", one more repair) and
// disables the repair and Next buttons; the caller then starts a new run.
// When the package cannot be written the seller sees why, nothing changes
// and the result is false: no run is to start.
bool PrepareRepairRun(RunTables& tables, MovingView& view);

// True when the caller is to start a new run of the worker.
bool ApplyRepairChoice(RunTables& tables, MovingView& view, RepairChoice choice);

}  // namespace kestrum
