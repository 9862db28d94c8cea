#include "moving/Repair.h"

#include <exception>

#include "moving/DisplayStep.h"
#include "moving/MovingTexts.h"
#include "moving/PictureAddress.h"
#include "package/PackageFormat.h"
#include "platform/TextCodec.h"

namespace kestrum {

void DeleteFailedPictures(RunTables& tables, MovingView& view) {
  StatusTally tally = StatusTally::Count(tables.baobeiList);
  for (auto& item : tables.baobeiList) {
    // Items a stopped run never finished stay pending: settling them would
    // pass their unmoved pictures off as done.
    if (item.status == "0") continue;
    if (item.status != "1") {
      for (auto& image : item.images) {
        if (image.status != 2) continue;
        ReplaceAddress(item.description, image.url, tables.replaceImageUrl);
        image.status = 1;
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
  // With items still pending the repair button stays: its retry takes them up.
  if (tally.other > 0) return;
  view.SetVisible(MovingControl::RepairButton, false);
  view.ShowMessage(CompletionNoticeBox());
}

void PrepareRepairRun(RunTables& tables, MovingView& view) {
  for (auto& item : tables.baobeiList) {
    if (item.status == "1") continue;
    item.status = "0";
    ++item.repairCount;
  }
  view.SetEnabled(MovingControl::RepairButton, false);
  view.SetEnabled(MovingControl::NextButton, false);
}

bool ApplyRepairChoice(RunTables& tables, MovingView& view, RepairChoice choice) {
  switch (choice) {
    case RepairChoice::Delete:
      DeleteFailedPictures(tables, view);
      return false;
    case RepairChoice::Retry:
      PrepareRepairRun(tables, view);
      return true;
    case RepairChoice::Cancel:
      break;
  }
  return false;
}

}  // namespace kestrum
