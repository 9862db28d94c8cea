#include "moving/MoveWorker.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "moving/AlbumSelection.h"
#include "moving/MovingTexts.h"
#include "moving/PictureAddress.h"
#include "moving/PictureAnalysis.h"
#include "moving/PictureLedger.h"
#include "moving/ServiceReplies.h"
#include "package/PackageFormat.h"
#include "platform/AtomicFile.h"
#include "platform/SystemFile.h"
#include "platform/TextCodec.h"
#include "upgrader4/Sha256.h"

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

// Why a local picture is not sent, or nullopt when it may be.
std::optional<std::string> LocalRefusalText(const imageStru& image, const LocalPicture& local) {
  if (!image.inSentDescription) return texts::kLocalFileNotListed;
  switch (OpenLocalPicture(local.file).refusal()) {
    case LocalRefusal::None:
      return std::nullopt;
    case LocalRefusal::Missing:
      return texts::kLocalFileMissing;
    case LocalRefusal::NotRegular:
      return texts::kLocalFileNotRegular;
    case LocalRefusal::TooLarge:
      return texts::kLocalFileTooLarge;
    case LocalRefusal::NotPicture:
      return texts::kLocalFileNotPicture + text::GbkFromUtf8(local.file.string());
  }
  return texts::kLocalFileMissing;
}

void MarkNetworkFailure(baobeiStru& item) {
  item.errorCode = texts::kNetworkErrorCode;
  item.errorMsg = texts::kNetworkErrorMessage;
}

// The pictures a stop code held back fail with its reason: the one it
// answered (if any) and every one from `from` on that was not sent yet.
void FailHeldBack(std::vector<imageStru>& images, size_t from, const imageStru* answered, const std::string& code,
                  const std::string& message) {
  for (size_t i = from; i < images.size(); ++i) {
    imageStru& picture = images[i];
    if (&picture != answered && picture.status != 0) continue;
    picture.status = 2;
    picture.code = code;
    picture.errorMsg = message;
  }
}

// A local file is the same picture when it is the same file with the same
// content; "" when it cannot be read (it is then sent, and its refusal told).
std::string LocalPictureKey(const LocalPicture& local) {
  const OpenedPicture opened = OpenLocalPicture(local.file);
  if (opened.refusal() != LocalRefusal::None) return {};
  replacement::Sha256 digest;
  std::vector<char> buffer(size_t{1} << 16);
  for (uint64_t at = 0; at < opened.size();) {
    const int64_t got = platform::ReadFileAt(opened.fd(), buffer.data(), buffer.size(), at);
    if (got <= 0) return {};
    digest.Update(buffer.data(), static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
  }
  return "file:" + local.file.string() + "#" + std::to_string(opened.size()) + ":" + digest.HexDigest();
}

TransferOutcome OutcomeOf(const PictureResult& result) {
  if (result.kind == PictureResult::Kind::Moved) return TransferOutcome::Moved(result.newAddress);
  return TransferOutcome::Error(result.code, result.message);
}

}  // namespace

std::optional<int> ParseJobs(std::string_view text) {
  int jobs = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (ec != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > kMaxJobs) return std::nullopt;
  return jobs;
}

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

// What one pass shows. With one item in flight it goes to the view at once;
// with several it is kept, with the item's pictures as they stood, and shown
// by the run's own thread once the pass is back.
class MoveWorker::PassScreen {
 public:
  explicit PassScreen(MoveWorker* direct) : direct_(direct) {}

  void Add(Shown what, baobeiStru& item) {
    if (direct_) return direct_->Show(what, item);
    if (what == Shown::Begin) return shown_.push_back({what, {}, {}, {}});
    shown_.push_back({what, item.images, item.errorCode, item.errorMsg});
  }

  // Shows what was kept on the table's own record of the item.
  void Replay(MoveWorker& worker, baobeiStru& item) {
    for (auto& step : shown_) {
      if (step.what != Shown::Begin) {
        item.images = std::move(step.images);
        item.errorCode = std::move(step.errorCode);
        item.errorMsg = std::move(step.errorMsg);
      }
      worker.Show(step.what, item);
    }
    shown_.clear();
  }

 private:
  struct Step {
    Shown what;
    std::vector<imageStru> images;
    std::string errorCode, errorMsg;
  };
  MoveWorker* direct_;
  std::vector<Step> shown_;
};

// One pass handed to a job: the item's copy, and what it showed.
struct MoveWorker::Pass {
  size_t index = 0;
  int networkPasses = 0;  // passes in a row that failed on the network
  std::chrono::milliseconds pause{0};
  baobeiStru item;
  PassScreen screen{nullptr};
  PassEnd end = PassEnd::Cut;
  std::exception_ptr failure;
};

MoveWorker::MoveWorker(RunTables& tables, PhotoService& service, MovingView& view, MoveOptions options)
    : tables_(tables), service_(service), view_(view), options_(std::move(options)) {
  if (options_.reuse) ledger_ = options_.ledger ? options_.ledger : std::make_shared<PictureLedger>();
}

void MoveWorker::Stop() {
  stop_.Request();
  Wind();
  service_.Stop();
}

void MoveWorker::Wind() {
  wind_.Request();
  if (ledger_) ledger_->Interrupt();
}

void MoveWorker::OpenLedger() {
  if (!ledger_) return;
  ledger_->BeginRun();
  // What earlier runs moved (a repair follows a move) is not sent again either.
  for (const auto& item : tables_.baobeiList) {
    const int row = GridRowOf(item).value_or(0);
    for (const auto& image : item.images) {
      if (image.status != 1 || image.removedByRepair || image.isLocal) continue;
      PictureResult moved;
      if (!image.newUrl.empty()) moved.newAddress = image.newUrl;
      moved.row = row;
      ledger_->Remember(image.url, std::move(moved));
    }
  }
  if (!options_.journal) return;
  journal_ = MoveJournal::Open(*options_.journal, tables_.csvFileName, SitesParam(tables_));
  if (!journal_) return;
  size_t resumed = 0;
  for (const JournalEntry& entry : journal_->Entries()) {
    PictureResult moved;
    moved.newAddress = entry.newAddress;
    moved.row = entry.row;
    moved.earlier = true;
    resumed += ledger_->Remember(entry.key, std::move(moved));
  }
  if (resumed > 0)
    view_.ShowMessage({text::GbkText(texts::kResumeOpen + std::to_string(resumed) + texts::kResumeClose),
                       text::GbkText(texts::kNoticeCaption), MessageIcon::Information});
}

void MoveWorker::Present(const DisplayStep& step) {
  try {
    PresentDisplayStep(view_, step);
  } catch (const std::exception&) {
    // The screen failing to show a step must not end the run.
  }
}

void MoveWorker::Show(Shown what, baobeiStru& item) {
  switch (what) {
    case Shown::Begin: {
      const int row = GridRowOf(item).value_or(0);
      view_.ClearLog();
      view_.SelectRow(row);
      view_.SetStatusCell({row, text::GbkText(texts::kCellProcessing)});
      break;
    }
    case Shown::State:
      Present(ShowBaobeiState(tables_, item, true, &tally_, ledger_.get()));
      break;
    case Shown::SettledAsFailed:
      Present(SettleAsFailed(tables_, item, &tally_));
      break;
  }
}

bool MoveWorker::Save(RunResult& result, bool report) {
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
  if (!error) return true;
  ++result.saveFailures;
  result.lastSaveError = *error;
  if (report) view_.ShowMessage(ErrorBox(text::GbkText(texts::kSaveFailed + text::GbkFromUtf8(*error))));
  return false;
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

  if (const auto problem = platform::ReplaceProblem(platform::PathFromUtf8(tables_.csvFileName))) {
    view_.ShowMessage(ErrorBox(text::GbkText(texts::kPackageNotWritable + text::GbkFromUtf8(*problem))));
    result.end = RunEnd::NotWritable;
    view_.SetEnabled(MovingControl::Log, true);
    view_.SetEnabled(MovingControl::Grid, true);
    view_.SetEnabled(MovingControl::NextButton, true);
    return result;
  }
  OpenLedger();
  tally_ = StatusTally::Count(tables_.baobeiList);
  counter_ = 1;
  const int jobs = std::clamp(options_.jobs, 1, kMaxJobs);
  if (jobs == 1)
    RunOneAtATime(result);
  else
    RunSeveral(result, jobs);

  if (stop_.Requested()) {
    result.end = RunEnd::Stopped;
    Save(result, false);
    return result;
  }
  view_.SetEnabled(MovingControl::Log, true);
  view_.SetEnabled(MovingControl::Grid, true);
  if (CountFailedBaobei(tables_) > 0) view_.SetVisible(MovingControl::RepairButton, true);
  const bool saved = Save(result, true);
  // Every item settled and saved: nothing is left for a later move to take up.
  if (journal_ && saved && result.end == RunEnd::Finished && !FirstPendingBaobei(tables_)) journal_->Remove();
  view_.SetEnabled(MovingControl::RepairButton, true);
  view_.SetEnabled(MovingControl::NextButton, true);
  return result;
}

void MoveWorker::RunOneAtATime(RunResult& result) {
  PassScreen screen(this);
  int networkPasses = 0;
  // Earlier items never go back to "0" during a run, so the search for the
  // next item goes on from the current one instead of the table's start.
  baobeiStru* item = FirstPendingBaobei(tables_);
  while (item && !stop_.Requested()) {
    if (!GridRowOf(*item)) break;
    if (RunPass(*item, screen) == PassEnd::Cut) break;
    const Next next = AfterPass(*item, networkPasses, result);
    if (next == Next::End) break;
    if (next == Next::Retry) {
      // The item stays at "0": the same one is taken up again after the pause.
      if (wind_.WaitFor(NetworkPause(options_, networkPasses))) break;
      continue;
    }
    networkPasses = 0;
    item = FirstPendingBaobei(tables_, static_cast<size_t>(item - tables_.baobeiList.data()));
  }
}

void MoveWorker::RunSeveral(RunResult& result, int jobs) {
  std::mutex mutex;
  std::condition_variable queued, finished;
  std::deque<std::unique_ptr<Pass>> todo, done;
  bool closing = false;
  auto job = [&] {
    for (;;) {
      std::unique_ptr<Pass> pass;
      {
        std::unique_lock lock(mutex);
        queued.wait(lock, [&] { return closing || !todo.empty(); });
        if (todo.empty()) return;
        pass = std::move(todo.front());
        todo.pop_front();
      }
      try {
        pass->end = wind_.WaitFor(pass->pause) ? PassEnd::Cut : RunPass(pass->item, pass->screen);
      } catch (...) {
        pass->end = PassEnd::Cut;
        pass->failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        done.push_back(std::move(pass));
      }
      finished.notify_one();
    }
  };
  std::vector<std::jthread> threads;
  auto close = [&] {
    {
      std::lock_guard lock(mutex);
      closing = true;
    }
    queued.notify_all();
    threads.clear();
  };

  int inFlight = 0;
  auto send = [&](std::unique_ptr<Pass> pass) {
    ++inFlight;
    {
      std::lock_guard lock(mutex);
      todo.push_back(std::move(pass));
    }
    queued.notify_one();
  };
  size_t next = 0;  // where the search for the next pending item goes on
  bool noMore = false;
  auto fill = [&] {
    while (inFlight < jobs && !noMore && !wind_.Requested()) {
      baobeiStru* item = FirstPendingBaobei(tables_, next);
      if (!item || !GridRowOf(*item)) {
        noMore = true;
        break;
      }
      auto pass = std::make_unique<Pass>();
      pass->index = static_cast<size_t>(item - tables_.baobeiList.data());
      pass->item = *item;
      next = pass->index + 1;
      send(std::move(pass));
    }
  };

  std::exception_ptr failure;
  try {
    for (int k = 0; k < jobs; ++k) threads.emplace_back(job);
    fill();
    while (inFlight > 0) {
      std::unique_ptr<Pass> pass;
      {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return !done.empty(); });
        pass = std::move(done.front());
        done.pop_front();
      }
      --inFlight;
      baobeiStru& item = tables_.baobeiList[pass->index];
      // After a stop the view hears nothing more, but what the pass did is kept.
      if (!stop_.Requested()) pass->screen.Replay(*this, item);
      item.description = std::move(pass->item.description);
      item.images = std::move(pass->item.images);
      item.errorCode = std::move(pass->item.errorCode);
      item.errorMsg = std::move(pass->item.errorMsg);
      if (pass->failure && !failure) {
        failure = pass->failure;
        Wind();
      }
      if (pass->end == PassEnd::Cut && !pass->failure && !stop_.Requested() && result.end == RunEnd::StopCode) {
        // Cut short by the stop code like the item that met it: settled the same way.
        ++result.passes;
        SettleHeldBack(item, result);
      } else if (pass->end == PassEnd::Whole && !stop_.Requested()) {
        if (result.end == RunEnd::StopCode) {
          ++result.passes;                                       // a pass that was under way when the stop code came
          if (item.status == "0") SettleHeldBack(item, result);  // it cannot be taken up again in this run
        } else if (AfterPass(item, pass->networkPasses, result) == Next::Retry) {
          pass->item = item;
          pass->pause = NetworkPause(options_, pass->networkPasses);
          send(std::move(pass));
        }
      }
      fill();
    }
  } catch (...) {
    Wind();
    close();
    throw;
  }
  close();
  if (failure) std::rethrow_exception(failure);
}

MoveWorker::PassEnd MoveWorker::RunPass(baobeiStru& item, PassScreen& screen) {
  item.status = "0";
  item.errorCode.clear();
  item.errorMsg.clear();
  screen.Add(Shown::Begin, item);

  // A failed analysis is not an item without pictures: it is retried like
  // a failed transfer instead of being settled as done.
  const bool analysed = !item.images.empty() || FillImagesFromAnalysis(tables_, item, service_);
  if (stop_.Requested()) return PassEnd::Cut;
  if (IsStopCode(item.errorCode)) {
    // The analysis reply carried a stop code: handled after the pass like a transfer's.
  } else if (!analysed) {
    MarkNetworkFailure(item);
    screen.Add(Shown::State, item);
  } else if (!item.errorCode.empty()) {
    // The service refused the analysis: no retry here, the repair can try again.
    screen.Add(Shown::SettledAsFailed, item);
  } else if (MoveBaobeiImages(item, screen) == PassEnd::Cut) {
    return PassEnd::Cut;
  }
  return stop_.Requested() ? PassEnd::Cut : PassEnd::Whole;
}

MoveWorker::Next MoveWorker::AfterPass(baobeiStru& item, int& networkPasses, RunResult& result) {
  ++result.passes;
  if (IsStopCode(item.errorCode)) {
    // Items still in flight start nothing more while the box is up.
    Wind();
    view_.ShowMessage(ErrorBox(text::GbkText(item.errorMsg)));
    result.end = RunEnd::StopCode;
    result.stopCode = item.errorCode;
    result.stopMessage = item.errorMsg;
    SettleHeldBack(item, result);
    return Next::End;
  }

  bool retry = false;
  if (item.errorCode == texts::kNetworkErrorCode) {
    if (++networkPasses >= std::max(options_.maxNetworkPasses, 1))
      Show(Shown::SettledAsFailed, item);
    else
      retry = true;
  }

  ++counter_;
  const bool due = options_.paceSaves
                       ? PeriodicSaveDue(counter_, lastSave_, std::chrono::steady_clock::now() - lastSaveEnd_)
                       : counter_ % 10 == 0;
  if (due) {
    Save(result, !saveFailureShown_);
    saveFailureShown_ = saveFailureShown_ || result.saveFailures > 0;
  }
  return retry ? Next::Retry : Next::Go;
}

void MoveWorker::SettleHeldBack(baobeiStru& item, const RunResult& result) {
  // The item is settled as failed, never left "处理中": with its pictures'
  // results when it has some (those not sent fail with the stop's reason),
  // else with the service's message. The repair may then take it up again.
  item.errorCode = result.stopCode;
  item.errorMsg = result.stopMessage;
  if (item.images.empty()) return Show(Shown::SettledAsFailed, item);
  FailHeldBack(item.images, 0, nullptr, result.stopCode, result.stopMessage);
  item.errorCode.clear();
  item.errorMsg.clear();
  Show(Shown::State, item);
}

MoveWorker::PassEnd MoveWorker::MoveBaobeiImages(baobeiStru& item, PassScreen& screen) {
  if (item.images.empty()) {
    screen.Add(Shown::State, item);
    return PassEnd::Whole;
  }
  std::unique_ptr<TransferClient> client;
  try {
    client = service_.OpenTransferClient(tables_.sessionId);
  } catch (const std::exception&) {
    // Every transfer of this pass then fails on the network.
  }

  bool sentAny = false;
  const int row = GridRowOf(item).value_or(0);
  for (size_t index = 0; index < item.images.size(); ++index) {
    imageStru& image = item.images[index];
    if (wind_.Requested()) return PassEnd::Cut;  // no new transfer after a stop or a stop code
    if (image.status == 1) continue;
    sentAny = true;
    image.code.clear();
    image.newUrl.clear();

    // One transfer per picture: a picture moved (or refused) before is taken
    // over; one another job is sending is waited for.
    std::optional<LedgerClaim> held;
    std::optional<ReuseMark> reused;
    bool cut = false;
    auto send = [&](const std::string& key, auto&& request) -> std::optional<TransferOutcome> {
      if (!ledger_ || key.empty()) return Guarded(request);
      PictureLedger::Claim claim = ledger_->Acquire(key, wind_);
      switch (claim.kind) {
        case PictureLedger::Claim::Kind::Stopped:
          cut = true;
          return std::nullopt;
        case PictureLedger::Claim::Kind::Known:
          reused = ReuseMark{claim.result.row, claim.result.earlier};
          return OutcomeOf(claim.result);
        case PictureLedger::Claim::Kind::Mine:
          break;
      }
      held.emplace(*ledger_, key);
      return Guarded(request);
    };

    std::optional<TransferOutcome> outcome;
    std::string key;
    if (IsLocalPicture(image.url)) {
      image.isLocal = 1;
      const LocalPicture local = LocalPictureFor(image.url);
      if (const std::optional<std::string> refusal = LocalRefusalText(image, local)) {
        image.status = 2;  // nothing read, nothing sent
        image.errorMsg = *refusal;
      } else {
        if (ledger_) key = LocalPictureKey(local);
        outcome = send(key, [&] { return client ? client->Upload(local) : TransferOutcome::Failure({}); });
      }
    } else {
      image.isLocal = 0;
      key = image.url;
      outcome = send(key, [&] { return client ? client->Download(image.url) : TransferOutcome::Failure({}); });
    }
    if (cut) return PassEnd::Cut;  // the run ended while another job was sending it

    if (outcome) {
      if (outcome->newAddress && IsBlankAddress(*outcome->newAddress)) outcome->newAddress.reset();
      if (outcome->transportFailure) {
        if (stop_.Requested()) return PassEnd::Cut;  // cut short by the stop: the picture stays as it was
        image.status = 2;
        image.code = texts::kNetworkErrorCode;
        MarkNetworkFailure(item);
      } else if (IsStopCode(outcome->code)) {
        if (held) held->Settle({PictureResult::Kind::StopCode, std::nullopt, outcome->code, outcome->message, row});
        item.errorCode = outcome->code;
        item.errorMsg = outcome->message;
        // This picture and the unsent ones behind it fail with the stop's
        // reason, so the item settles as what it is: partly moved.
        FailHeldBack(item.images, index, &image, outcome->code, outcome->message);
        return PassEnd::Whole;
      } else if (!outcome->code.empty()) {
        // The service's own answer holds for the run; an unreadable reply may not.
        if (held && outcome->code != kUnreadableReplyCode)
          held->Settle({PictureResult::Kind::Refused, std::nullopt, outcome->code, outcome->message, row});
        image.status = 2;
        image.code = outcome->code;
        image.errorMsg = outcome->message;
      } else if (outcome->newAddress && IsLocalPicture(*outcome->newAddress)) {
        // A local path is no new address, and would let a later picture of
        // this item pass for one the description named.
        image.status = 2;
        image.errorMsg = texts::kNewAddressRefused + *outcome->newAddress;
      } else {
        if (outcome->newAddress) {
          ReplaceAddress(item.description, image.url, *outcome->newAddress);
          image.newUrl = *outcome->newAddress;
        }
        image.status = 1;
        image.errorMsg.clear();
        if (held) {
          if (journal_) journal_->Append({key, outcome->newAddress, row});
          held->Settle({PictureResult::Kind::Moved, outcome->newAddress, {}, {}, row});
        }
      }
      if (ledger_) {
        if (reused)
          ledger_->Mark(row, index, *reused);
        else
          ledger_->Unmark(row, index);
      }
    }
    held.reset();                                // a result nobody may take over: the next place sends it again
    if (stop_.Requested()) return PassEnd::Cut;  // the reply is kept; the screen may be gone
    screen.Add(Shown::State, item);
  }
  // Nothing left to send (every picture already moved): settle it now, or it
  // would be taken up again forever.
  if (!sentAny) screen.Add(Shown::State, item);
  return PassEnd::Whole;
}

}  // namespace kestrum
