#pragma once
// What a move has done with each distinct picture, so that a picture many
// items name (a shop's banners, its size chart, its shipping notes) is sent
// to the service once and every later place takes over its result.
//
// A picture is known by its address as the service compares them (the exact
// text), a local file by its path and content. One transfer per picture is in
// flight at a time: a job that needs a picture another job is sending waits
// for that result. A job holds at most one picture while it sends and none
// while it waits, so jobs never wait on each other in a circle.

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "moving/StopSignal.h"

namespace kestrum {

// The result of one picture's transfer, as later places naming it take it over.
struct PictureResult {
  enum class Kind {
    Moved,     // newAddress, or none when the service returned none
    Refused,   // the service's own answer: code and message (for this run)
    StopCode,  // a stop code ended the run while it was sent (for this run)
  };
  Kind kind = Kind::Moved;
  std::optional<std::string> newAddress;
  std::string code, message;
  int row = 0;           // grid row of the item whose transfer it was; 0 unknown
  bool earlier = false;  // moved by an unfinished earlier move of the package
};

// A picture of an item that took over another place's result.
struct ReuseMark {
  int row = 0;  // grid row of the item whose transfer it was; 0 unknown
  bool earlier = false;
  bool operator==(const ReuseMark&) const = default;
};

class PictureLedger {
 public:
  struct Claim {
    enum class Kind {
      Known,    // take over `result`
      Mine,     // the caller sends it, then calls Settle or Release
      Stopped,  // the run is ending: send nothing
    };
    Kind kind = Kind::Stopped;
    PictureResult result;
  };

  // Waits while another job sends the same picture, or until `wind` is given
  // (Interrupt() wakes the wait for it to be seen).
  Claim Acquire(const std::string& key, const StopSignal& wind);
  // Records the result of the caller's transfer and hands it to those waiting.
  void Settle(const std::string& key, PictureResult result);
  // The transfer gave nothing to take over (the network failed, the run was
  // stopped): the next job that needs the picture sends it itself.
  void Release(const std::string& key);
  // Wakes every wait, to look at its stop signal again.
  void Interrupt();

  // A run starts: the service's refusals and stop codes of an earlier run
  // are tried again, moves are kept.
  void BeginRun();
  // A move made before this run (an earlier run, an unfinished earlier move);
  // false when the picture is known already.
  bool Remember(const std::string& key, PictureResult result);
  size_t MovedCount() const;
  // How many jobs wait for a picture in flight (for tests that hold one).
  size_t Waiting() const;

  void Mark(int row, size_t picture, ReuseMark mark);
  void Unmark(int row, size_t picture);
  std::optional<ReuseMark> MarkOf(int row, size_t picture) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, PictureResult> known_;
  std::set<std::string> inFlight_;
  size_t waiting_ = 0;
  std::map<std::pair<int, size_t>, ReuseMark> marks_;
};

// Settles or releases a claim once: a pass that ends some other way (a
// stop, an exception) releases it, so nobody waits for it forever.
class LedgerClaim {
 public:
  LedgerClaim(PictureLedger& ledger, std::string key) : ledger_(&ledger), key_(std::move(key)) {}
  LedgerClaim(const LedgerClaim&) = delete;
  LedgerClaim& operator=(const LedgerClaim&) = delete;
  ~LedgerClaim() {
    if (ledger_) ledger_->Release(key_);
  }
  void Settle(PictureResult result) {
    if (!ledger_) return;
    ledger_->Settle(key_, std::move(result));
    ledger_ = nullptr;
  }

 private:
  PictureLedger* ledger_;
  std::string key_;
};

}  // namespace kestrum
