#pragma once
// A scripted photo service for the worker's tests: replies per address (or
// per description for the analysis), consumed in order with the last one
// repeating; every call recorded. Unscripted pictures move to NewAddress(key).
// Safe to call from several jobs at once; read the records after the run.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "moving/PhotoService.h"

namespace kestrum::test {

// "http://p/a.jpg" moves to "new(http:__p_a.jpg)", which does not contain the
// old address, as a real new address would not.
inline std::string NewAddress(std::string key) {
  for (auto& c : key)
    if (c == '/') c = '_';
  return "new(" + key + ")";
}

struct FakeReply {
  TransferOutcome outcome;
  bool hang = false;  // block until Stop(), then fail as a cut-short transfer would
};

inline FakeReply MovedTo(std::string address) {
  return {TransferOutcome::Moved(std::move(address))};
}
inline FakeReply MovedWithoutAddress() {
  return {TransferOutcome::Moved(std::nullopt)};
}
inline FakeReply ServiceError(std::string code, std::string message) {
  return {TransferOutcome::Error(std::move(code), std::move(message))};
}
inline FakeReply NetworkDown() {
  return {TransferOutcome::Failure("connection refused")};
}
inline FakeReply Hang() {
  return {TransferOutcome::Failure("aborted"), true};
}

using AnalysisReply = AnalysisOutcome;

class FakePhotoService : public PhotoService {
 public:
  void ScriptAnalysis(const std::string& description, std::vector<AnalysisReply> replies) {
    analysis_[description] = {replies.begin(), replies.end()};
  }
  // Keyed by the download address or the upload's wire name.
  void ScriptTransfer(const std::string& key, std::vector<FakeReply> replies) {
    transfers_[key] = {replies.begin(), replies.end()};
  }

  // Forgets every script, call and stop, for the next case of a table.
  void Reset() {
    analysis_.clear();
    transfers_.clear();
    calls.clear();
    analysisRequests.clear();
    onAnalysis = nullptr;
    onTransfer = nullptr;
    std::lock_guard lock(mutex_);
    stopped_ = false;
    hanging_ = 0;
  }

  // "analyse DESC", "open SESSION", "download URL", "upload NAME FILE", "close".
  std::vector<std::string> calls;
  std::vector<AnalysisRequest> analysisRequests;
  // Run inside each analysis or transfer, before its reply, on the caller's thread.
  std::function<void(const std::string& description)> onAnalysis;
  std::function<void(const std::string& key)> onTransfer;

  AnalysisOutcome Analyse(const AnalysisRequest& request) override {
    {
      std::lock_guard lock(records_);
      calls.push_back("analyse " + request.description);
      analysisRequests.push_back(request);
    }
    if (onAnalysis) onAnalysis(request.description);
    if (Stopped()) return std::nullopt;
    std::lock_guard lock(records_);
    auto it = analysis_.find(request.description);
    if (it == analysis_.end()) return std::vector<std::string>{};
    return Next(it->second);
  }

  std::unique_ptr<TransferClient> OpenTransferClient(const std::string& sessionId) override {
    Record("open " + sessionId);
    return std::make_unique<Client>(*this);
  }

  void Stop() override {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
  }

  bool Stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  // Waits until so many transfers hang (for tests that stop from another thread).
  void WaitUntilHanging(size_t count = 1) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return hanging_ >= count; });
  }

 private:
  class Client : public TransferClient {
   public:
    explicit Client(FakePhotoService& service) : service_(service) {}
    ~Client() override { service_.Record("close"); }
    TransferOutcome Download(const std::string& url) override {
      service_.Record("download " + url);
      return service_.Transfer(url);
    }
    TransferOutcome Upload(const LocalPicture& picture) override {
      service_.Record("upload " + picture.wireName + " " + picture.file.string());
      return service_.Transfer(picture.wireName);
    }

   private:
    FakePhotoService& service_;
  };

  template <class T>
  static T Next(std::deque<T>& replies) {
    T reply = replies.front();
    if (replies.size() > 1) replies.pop_front();
    return reply;
  }

  void Record(std::string call) {
    std::lock_guard lock(records_);
    calls.push_back(std::move(call));
  }

  TransferOutcome Transfer(const std::string& key) {
    if (onTransfer) onTransfer(key);
    if (Stopped()) return TransferOutcome::Failure("stopped");
    FakeReply reply;
    {
      std::lock_guard lock(records_);
      auto it = transfers_.find(key);
      if (it == transfers_.end()) return TransferOutcome::Moved(NewAddress(key));
      reply = Next(it->second);
    }
    if (reply.hang) {
      std::unique_lock lock(mutex_);
      ++hanging_;
      wake_.notify_all();
      wake_.wait(lock, [this] { return stopped_; });
    }
    return reply.outcome;
  }

  std::map<std::string, std::deque<AnalysisReply>> analysis_;
  std::map<std::string, std::deque<FakeReply>> transfers_;
  std::mutex records_;  // the calls and the scripts
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  size_t hanging_ = 0;
};

}  // namespace kestrum::test
