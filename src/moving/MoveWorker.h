#pragma once
// The moving worker: takes the items still at "0" in table order, has each
// description analysed, moves its pictures one at a time, puts the new
// addresses into the description, lets the display step settle the item, and
// writes the package back every tenth pass and at the end.
//
// With several jobs, that many items are in flight at once, each on a thread
// of the run and a transfer client of its own, and each on a copy of its
// record: the tables, the view and the package belong to the thread that
// called Run(), which takes finished passes back in the order they end, shows
// their steps then and saves only whole items.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "moving/DisplayStep.h"
#include "moving/MoveJournal.h"
#include "moving/MovingView.h"
#include "moving/PhotoService.h"
#include "moving/PictureLedger.h"
#include "moving/ServiceReplies.h"
#include "moving/StopSignal.h"
#include "package/RunTables.h"

namespace kestrum {

// When the network keeps failing, an item is not taken up again forever:
//   a pass over an item "fails on the network" when its analysis could not be
//   had or one of its transfers ended in a transport failure (errorCode
//   "10060"). After the k-th such pass in a row over the same item, for
//   k < maxNetworkPasses, the worker pauses firstNetworkPause * 2^(k-1)
//   (1, 2, 4, 8 s by default; never more than kMaxNetworkPause), then takes the
//   item up again. The maxNetworkPasses-th such pass settles the item as
//   failed ("2", cell "出错") with the network message in its log, and the run
//   goes on with the next item; the repair can try it again. A pause ends at
//   once when the run is stopped.
//
// A picture that several places name (items of a shop share their banners)
// is sent once per run: every later place takes over its result (see
// PictureLedger). A move the service refused is taken over for the rest of
// the run, a network failure is not. With a journal, what an unfinished
// earlier move of the package moved is taken over too, and the journal goes
// when a run completes the package.
struct MoveOptions {
  int maxNetworkPasses = 5;  // values below 1 count as 1
  std::chrono::milliseconds firstNetworkPause{1000};
  bool paceSaves = true;  // see PeriodicSaveDue
  int jobs = 1;           // items in flight at once, 1 to kMaxJobs (clamped)
  bool reuse = true;      // off: every place is sent, one copy per item, and no journal
  // Kept by the caller across runs of one package (a repair) and for the
  // report; a run without one makes its own.
  std::shared_ptr<PictureLedger> ledger{};
  std::optional<JournalPlace> journal{};
};

inline constexpr int kMaxJobs = 16;

// A jobs value as a seller writes it: a whole number from 1 to kMaxJobs.
std::optional<int> ParseJobs(std::string_view text);

inline constexpr std::chrono::milliseconds kMaxNetworkPause{5 * 60 * 1000};

// The pause after the failedPasses-th network failure in a row (from 1).
std::chrono::milliseconds NetworkPause(const MoveOptions& options, int failedPasses);

// The package is written after every tenth pass, counting from the ninth,
// unless writing it has become costly: after a save that took kCostlySave or
// longer, the next periodic one waits until nine times as long has passed
// since, and is then made at the next tenth pass. Saving so keeps to about a
// tenth of the run however large the package, while a small package is still
// written after the 9th, 19th, 29th ... pass. The save at the end is always made.
inline constexpr std::chrono::milliseconds kCostlySave{10};
bool PeriodicSaveDue(int counter, std::chrono::nanoseconds lastSave, std::chrono::nanoseconds sinceLastSave);

// The first item at "0" at position `from` or later; nullptr when none.
baobeiStru* FirstPendingBaobei(RunTables& tables, size_t from = 0);

size_t CountFailedBaobei(const RunTables& tables);

enum class RunEnd {
  Finished,     // no item left at "0"
  StopCode,     // the service answered with a stop code
  Stopped,      // Stop() was called
  NotWritable,  // the package could not be replaced, so nothing was sent
};

struct RunResult {
  RunEnd end = RunEnd::Finished;
  std::string stopCode;     // with StopCode
  std::string stopMessage;  // the service's message, GBK
  int passes = 0;
  int saves = 0;  // SavePackage calls, failed ones included
  std::chrono::nanoseconds saveTime{0};
  int saveFailures = 0;
  std::string lastSaveError;  // UTF-8, as the system reported it
};

// One run. Make one per start, call Run() on the thread that does the work,
// and Stop() from any other thread to end it at once.
class MoveWorker {
 public:
  MoveWorker(RunTables& tables, PhotoService& service, MovingView& view, MoveOptions options = {});
  MoveWorker(const MoveWorker&) = delete;
  MoveWorker& operator=(const MoveWorker&) = delete;

  // The whole run; returns when it has ended. It begins by making sure the
  // package can be written back: otherwise pictures would move while their
  // new addresses could never be saved, and the run ends at once with an
  // error box. A failed save is shown in an
  // error box (a periodic one once per run, the last one always) and the run
  // goes on: the file on disk then stays as the last good save left it.
  // After a stop the package is still written, but the view hears nothing
  // more: the window may be going away.
  RunResult Run();

  // Cuts short the transfers or the pauses in flight; the run ends before the
  // next picture. Safe from any thread, also before Run() or after it.
  void Stop();

  // What the run did with each distinct picture; null with reuse off.
  const std::shared_ptr<PictureLedger>& Ledger() const { return ledger_; }

 private:
  class PassScreen;
  struct Pass;
  enum class PassEnd { Whole, Cut };
  enum class Next { Go, Retry, End };
  enum class Shown { Begin, State, SettledAsFailed };

  void RunOneAtATime(RunResult& result);
  void RunSeveral(RunResult& result, int jobs);
  // One pass over one item; touches nothing but the item, the service and the screen.
  PassEnd RunPass(baobeiStru& item, PassScreen& screen);
  PassEnd MoveBaobeiImages(baobeiStru& item, PassScreen& screen);
  // What follows a whole pass: the stop code, the network rule, the saves.
  Next AfterPass(baobeiStru& item, int& networkPasses, RunResult& result);
  // Settles an item a stop code ended: the one that met it, or one in flight.
  void SettleHeldBack(baobeiStru& item, const RunResult& result);
  void Show(Shown what, baobeiStru& item);
  void Present(const DisplayStep& step);
  bool Save(RunResult& result, bool report);
  // No new exchange starts; those waiting for a picture in flight look up.
  void Wind();
  // The run's ledger: moves kept from earlier runs and the journal.
  void OpenLedger();

  RunTables& tables_;
  PhotoService& service_;
  MovingView& view_;
  MoveOptions options_;
  StopSignal stop_;
  // No new exchange starts: the run was stopped or a stop code came.
  StopSignal wind_;
  int counter_ = 1;
  std::shared_ptr<PictureLedger> ledger_;
  std::unique_ptr<MoveJournal> journal_;
  StatusTally tally_;
  bool saveFailureShown_ = false;
  std::chrono::nanoseconds lastSave_{0};
  std::chrono::steady_clock::time_point lastSaveEnd_;
};

}  // namespace kestrum
