#include "moving/MoveWorker.h"

#include <algorithm>
#include <exception>

#include "moving/MovingTexts.h"
#include "moving/PictureAddress.h"
#include "moving/PictureAnalysis.h"
#include "package/PackageFormat.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace kestrum {

namespace {

template <class Request>
TransferOutcome Guarded(Request&& request) {
  try {
    return request();
  } catch (const std::exception& e) {
    return TransferOutcome::Failure(text::GbkFromUtf8(e.what()));
  }
}

// Why a local picture is not sent, or nullptr when it may be.
const std::string* LocalRefusalText(const imageStru& image, const LocalPicture& local) {
  if (!image.inSentDescription) return &texts::kLocalFileNotListed;
  switch (OpenLocalPicture(local.file).refusal()) {
    case LocalRefusal::None:
      return nullptr;
    case LocalRefusal::Missing:
      return &texts::kLocalFileMissing;
    case LocalRefusal::NotRegular:
      return &texts::kLocalFileNotRegular;
    case LocalRefusal::TooLarge:
      return &texts::kLocalFileTooLarge;
  }
  return &texts::kLocalFileMissing;
}

void MarkNetworkFailure(baobeiStru& item) {
  item.errorCode = texts::kNetworkErrorCode;
  item.errorMsg = texts::kNetworkErrorMessage;
}

}  // namespace

std::chrono::milliseconds NetworkPause(const MoveOptions& options, int failedPasses) {
  auto pause = std::max(options.firstNetworkPause, std::chrono::milliseconds(0));
  for (int k = 1; k < failedPasses && pause < kMaxNetworkPause; ++k) pause *= 2;
  return std::min(pause, kMaxNetworkPause);
}

bool PeriodicSaveDue(int counter, std::chrono::nanoseconds lastSave, std::chrono::nanoseconds sinceLastSave) {
  if (counter % 10 != 0) return false;
  return lastSave < kCostlySave || sinceLastSave >= 9 * lastSave;
}

baobeiStru* FirstPendingBaobei(RunTables& tables, size_t from) {
  for (size_t i = from; i < tables.baobeiList.size(); ++i)
    if (tables.baobeiList[i].status == "0") return &tables.baobeiList[i];
  return nullptr;
}

size_t CountFailedBaobei(const RunTables& tables) {
  return static_cast<size_t>(
      std::count_if(tables.baobeiList.begin(), tables.baobeiList.end(), [](const auto& b) { return b.status == "2"; }));
}

MoveWorker::MoveWorker(RunTables& tables, PhotoService& service, MovingView& view, MoveOptions options)
    : tables_(tables), service_(service), view_(view), options_(options) {}

void MoveWorker::Stop() {
  stop_.Request();
  service_.Stop();
}

void MoveWorker::Present(const DisplayStep& step) {
  try {
    PresentDisplayStep(view_, step);
  } catch (const std::exception&) {
    // The screen failing to show a step must not end the run.
  }
}

void MoveWorker::Save(RunResult& result, bool report) {
  ++result.saves;
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::string> error;
  try {
    SavePackage(tables_);
  } catch (const std::exception& e) {
    error = e.what();
  }
  lastSaveEnd_ = std::chrono::steady_clock::now();
  lastSave_ = lastSaveEnd_ - start;
  result.saveTime += lastSave_;
  if (!error) return;
  ++result.saveFailures;
  result.lastSaveError = *error;
  if (report) view_.ShowMessage(ErrorBox(text::GbkText(texts::kSaveFailed + text::GbkFromUtf8(*error))));
}

RunResult MoveWorker::Run() {
  RunResult result;
  if (stop_.Requested()) {
    result.end = RunEnd::Stopped;
    return result;
  }
  view_.SetEnabled(MovingControl::Log, false);
  view_.SetEnabled(MovingControl::Grid, false);
  view_.SetEnabled(MovingControl::RepairButton, false);
  view_.SetVisible(MovingControl::RepairButton, false);
  view_.SetEnabled(MovingControl::NextButton, false);

  if (const auto problem = platform::ReplaceProblem(tables_.csvFileName)) {
    view_.ShowMessage(ErrorBox(text::GbkText(texts::kPackageNotWritable + text::GbkFromUtf8(*problem))));
    result.end = RunEnd::NotWritable;
    view_.SetEnabled(MovingControl::Log, true);
    view_.SetEnabled(MovingControl::Grid, true);
    view_.SetEnabled(MovingControl::NextButton, true);
    return result;
  }
  tally_ = StatusTally::Count(tables_.baobeiList);
  const int maxNetworkPasses = std::max(options_.maxNetworkPasses, 1);
  int counter = 1;
  const baobeiStru* networkItem = nullptr;  // the item whose last pass failed on the network
  int networkPasses = 0;

  // Earlier items never go back to "0" during a run, so the search for the
  // next item goes on from the current one instead of the table's start.
  baobeiStru* item = FirstPendingBaobei(tables_);
  while (item && !stop_.Requested()) {
    const auto row = GridRowOf(*item);
    if (!row) break;
    item->status = "0";
    item->errorCode.clear();
    item->errorMsg.clear();
    view_.ClearLog();
    view_.SelectRow(*row);
    view_.SetStatusCell({*row, text::GbkText(texts::kCellProcessing)});

    // A failed analysis is not an item without pictures: it is retried like
    // a failed transfer instead of being settled as done.
    const bool analysed = !item->images.empty() || FillImagesFromAnalysis(tables_, *item, service_);
    if (stop_.Requested()) break;
    if (IsStopCode(item->errorCode)) {
      // The analysis reply carried a stop code: handled below like a transfer's.
    } else if (!analysed) {
      MarkNetworkFailure(*item);
      Present(ShowBaobeiState(tables_, *item, true, &tally_));
    } else if (!item->errorCode.empty()) {
      // The service refused the analysis: no retry here, the repair can try again.
      Present(SettleAsFailed(tables_, *item, &tally_));
    } else if (!MoveBaobeiImages(*item)) {
      break;
    }
    if (stop_.Requested()) break;
    ++result.passes;

    if (IsStopCode(item->errorCode)) {
      view_.ShowMessage(ErrorBox(text::GbkText(item->errorMsg)));
      Present(ShowBaobeiState(tables_, *item, true, &tally_));
      result.end = RunEnd::StopCode;
      result.stopCode = item->errorCode;
      result.stopMessage = item->errorMsg;
      break;
    }

    bool pause = false;
    if (item->errorCode == texts::kNetworkErrorCode) {
      networkPasses = item == networkItem ? networkPasses + 1 : 1;
      networkItem = item;
      if (networkPasses >= maxNetworkPasses) {
        Present(SettleAsFailed(tables_, *item, &tally_));
        networkItem = nullptr;
      } else {
        pause = true;
      }
    } else {
      networkItem = nullptr;
    }

    ++counter;
    const bool due = options_.paceSaves
                         ? PeriodicSaveDue(counter, lastSave_, std::chrono::steady_clock::now() - lastSaveEnd_)
                         : counter % 10 == 0;
    if (due) {
      Save(result, !saveFailureShown_);
      saveFailureShown_ = saveFailureShown_ || result.saveFailures > 0;
    }
    if (pause && stop_.WaitFor(NetworkPause(options_, networkPasses))) break;
    item = FirstPendingBaobei(tables_, static_cast<size_t>(item - tables_.baobeiList.data()));
  }

  if (stop_.Requested()) {
    result.end = RunEnd::Stopped;
    Save(result, false);
    return result;
  }
  view_.SetEnabled(MovingControl::Log, true);
  view_.SetEnabled(MovingControl::Grid, true);
  if (CountFailedBaobei(tables_) > 0) view_.SetVisible(MovingControl::RepairButton, true);
  Save(result, true);
  view_.SetEnabled(MovingControl::RepairButton, true);
  view_.SetEnabled(MovingControl::NextButton, true);
  return result;
}

bool MoveWorker::MoveBaobeiImages(baobeiStru& item) {
  if (item.images.empty()) {
    Present(ShowBaobeiState(tables_, item, true, &tally_));
    return true;
  }
  std::unique_ptr<TransferClient> client;
  try {
    client = service_.OpenTransferClient(tables_.sessionId);
  } catch (const std::exception&) {
    // Every transfer of this pass then fails on the network.
  }

  bool sentAny = false;
  for (auto& image : item.images) {
    if (stop_.Requested()) return false;
    if (image.status == 1) continue;
    sentAny = true;

    std::optional<TransferOutcome> outcome;
    if (IsLocalPicture(image.url)) {
      image.isLocal = 1;
      const LocalPicture local = LocalPictureFor(image.url);
      if (const std::string* refusal = LocalRefusalText(image, local)) {
        image.status = 2;  // nothing read, nothing sent
        image.errorMsg = *refusal;
      } else {
        outcome = Guarded([&] { return client ? client->Upload(local) : TransferOutcome::Failure({}); });
      }
    } else {
      image.isLocal = 0;
      outcome = Guarded([&] { return client ? client->Download(image.url) : TransferOutcome::Failure({}); });
    }

    if (outcome) {
      if (outcome->transportFailure) {
        if (stop_.Requested()) return false;  // cut short by the stop: the picture stays as it was
        image.status = 2;
        MarkNetworkFailure(item);
      } else if (IsStopCode(outcome->code)) {
        item.errorCode = outcome->code;
        item.errorMsg = outcome->message;
        return true;
      } else if (!outcome->code.empty()) {
        image.status = 2;
        image.errorMsg = outcome->message;
      } else if (outcome->newAddress && IsLocalPicture(*outcome->newAddress)) {
        // A local path is no new address, and would let a later picture of
        // this item pass for one the description named.
        image.status = 2;
        image.errorMsg = texts::kNewAddressRefused + *outcome->newAddress;
      } else {
        // An empty new address would wipe the picture out of the description.
        if (outcome->newAddress && !outcome->newAddress->empty())
          ReplaceAddress(item.description, image.url, *outcome->newAddress);
        image.status = 1;
        image.errorMsg.clear();
      }
    }
    if (stop_.Requested()) return false;  // the reply is kept; the screen may be gone
    Present(ShowBaobeiState(tables_, item, true, &tally_));
  }
  // Nothing left to send (every picture already moved): settle it now, or it
  // would be taken up again forever.
  if (!sentAny) Present(ShowBaobeiState(tables_, item, true, &tally_));
  return true;
}

}  // namespace kestrum
