#include "moving/Repair.h"

#include <exception>

#include "moving/DisplayStep.h"
#include "moving/MovingTexts.h"
#include "moving/PictureAddress.h"
#include "moving/ServiceReplies.h"
#include "package/PackageFormat.h"
#include "platform/AtomicFile.h"
#include "platform/SystemFile.h"
#include "platform/TextCodec.h"

namespace kestrum {

void DeleteFailedPictures(RunTables& tables, MovingView& view) {
  StatusTally tally = StatusTally::Count(tables.baobeiList);
  for (auto& item : tables.baobeiList) {
    // Items a stopped run never finished stay pending: settling them would
    // pass their unmoved pictures off as done.
    if (item.status == "0") continue;
    // An item the network rule settled still carries the network message,
    // which would keep the display step from settling it.
    item.errorCode.clear();
    item.errorMsg.clear();
    if (item.status != "1") {
      bool keptBack = false;
      for (auto& image : item.images) {
        if (image.status != 2) continue;
        // Not sent because a stop code ended the run: the picture itself
        // never failed, so its address stays for a later retry.
        if (IsStopCode(image.code)) {
          keptBack = true;
          continue;
        }
        ReplaceAddress(item.description, image.url, tables.replaceImageUrl);
        image.status = 1;
        image.newUrl = tables.replaceImageUrl;
        image.removedByRepair = true;
      }
      if (keptBack) {
        PresentDisplayStep(view, ShowBaobeiState(tables, item, false, &tally));  // stays "2"
        continue;
      }
    }
    tally.Change(item.status, "1");
    item.status = "1";
    PresentDisplayStep(view, ShowBaobeiState(tables, item, false, &tally));
  }
  try {
    SavePackage(tables);
  } catch (const std::exception& e) {
    view.ShowMessage(ErrorBox(text::GbkText(texts::kSaveFailed + text::GbkFromUtf8(e.what()))));
    return;
  }
  // With items still pending or kept back the repair button stays: its retry takes them up.
  if (tally.other > 0 || tally.failed > 0) return;
  view.SetVisible(MovingControl::RepairButton, false);
  view.ShowMessage(CompletionNoticeBox());
}

bool PrepareRepairRun(RunTables& tables, MovingView& view) {
  // As at a move's start: pictures must not move while their new addresses
  // could never be saved. Nothing is reset then, so the seller can retry
  // once the folder is writable again.
  if (const auto problem = platform::ReplaceProblem(platform::PathFromUtf8(tables.csvFileName))) {
    view.ShowMessage(ErrorBox(text::GbkText(texts::kPackageNotWritable + text::GbkFromUtf8(*problem))));
    return false;
  }
  for (auto& item : tables.baobeiList) {
    if (item.status == "1") continue;
    item.status = "0";
    ++item.repairCount;
  }
  view.SetEnabled(MovingControl::RepairButton, false);
  view.SetEnabled(MovingControl::NextButton, false);
  return true;
}

bool ApplyRepairChoice(RunTables& tables, MovingView& view, RepairChoice choice) {
  switch (choice) {
    case RepairChoice::Delete:
      DeleteFailedPictures(tables, view);
      return false;
    case RepairChoice::Retry:
      return PrepareRepairRun(tables, view);
    case RepairChoice::Cancel:
      break;
  }
  return false;
}

}  // namespace kestrum
