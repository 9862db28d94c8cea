/*
 * Coordinates transfers of shared pictures across jobs with one mutex and one condition variable:
 * Acquire either hands out a known result or marks the key in flight, and the claimant later calls
 * Settle to publish a result or Release to let the next waiter try. Every change that could end a
 * wait notifies all waiters, because they wait on different keys through one variable.
 */
#include "moving/PictureLedger.h"

#include <algorithm>

namespace kestrum {

PictureLedger::Claim PictureLedger::Acquire(const std::string& key, const StopSignal& wind) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  changed_.wait(lock, [&] { return wind.Requested() || !inFlight_.contains(key); });
  --waiting_;
  // A stop takes precedence over a known result, so a stopped run takes over nothing.
  if (wind.Requested()) return {};
  if (const auto it = known_.find(key); it != known_.end()) return {Claim::Kind::Known, it->second};
  inFlight_.insert(key);
  return {Claim::Kind::Mine, {}};
}

void PictureLedger::Settle(const std::string& key, PictureResult result) {
  {
    std::lock_guard lock(mutex_);
    // Overwrites any earlier result, unlike Remember, which keeps the first.
    known_[key] = std::move(result);
    inFlight_.erase(key);
  }
  changed_.notify_all();
}

void PictureLedger::Release(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    inFlight_.erase(key);
  }
  changed_.notify_all();
}

void PictureLedger::Interrupt() {
  // Taken so that a wait between its look at the signal and its sleep is not missed.
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void PictureLedger::BeginRun() {
  std::lock_guard lock(mutex_);
  std::erase_if(known_, [](const auto& entry) { return entry.second.kind != PictureResult::Kind::Moved; });
  // Any claim still open is forgotten, so the next Acquire of that key gets Mine.
  inFlight_.clear();
}

bool PictureLedger::Remember(const std::string& key, PictureResult result) {
  std::lock_guard lock(mutex_);
  return known_.emplace(key, std::move(result)).second;
}

size_t PictureLedger::MovedCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(
      known_.begin(), known_.end(), [](const auto& entry) { return entry.second.kind == PictureResult::Kind::Moved; }));
}

size_t PictureLedger::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void PictureLedger::Mark(int row, size_t picture, ReuseMark mark) {
  std::lock_guard lock(mutex_);
  marks_[{row, picture}] = mark;
}

void PictureLedger::Unmark(int row, size_t picture) {
  std::lock_guard lock(mutex_);
  marks_.erase({row, picture});
}

std::optional<ReuseMark> PictureLedger::MarkOf(int row, size_t picture) const {
  std::lock_guard lock(mutex_);
  const auto it = marks_.find({row, picture});
  if (it == marks_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kestrum
