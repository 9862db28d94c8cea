#pragma once
// Records a downloader's events as short lines, so a test compares one list,
// and lets the test thread wait for the end of a request.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/LoopDispatcher.h"
#include "upgrader/HttpDownloader.h"

namespace kestrum::test {

class DownloadEvents {
 public:
  // Every event of the component is recorded; handlers set afterwards replace
  // the recording one.
  void Attach(upgrader::TauCustomHTTP& http) {
    using upgrader::TauCustomHTTP;
    http.OnDone = [this](TauCustomHTTP&, const std::string&, const std::string& data, uint64_t size) {
      Add("Done " + std::to_string(size) + (data.empty() ? "" : " " + data), true);
    };
    http.OnHTTPError = [this](TauCustomHTTP&, long status, const std::string& data) {
      Add("HTTPError " + std::to_string(status) + (data.empty() ? "" : " " + data));
    };
    http.OnTransferIncomplete = [this](TauCustomHTTP&, const std::string&, const std::string&, uint64_t read,
                                       uint64_t total) {
      Add("Incomplete " + std::to_string(read) + "/" + std::to_string(total));
    };
    http.OnNoResponse = [this](TauCustomHTTP&) { Add("NoResponse"); };
    http.OnNoData = [this](TauCustomHTTP&) { Add("NoData", true); };
    http.OnRequestFailed = [this](TauCustomHTTP&) { Add("RequestFailed", true); };
    http.OnRequestAborted = [this](TauCustomHTTP&) { Add("Aborted", true); };
    http.OnDownloadRefused = [this](TauCustomHTTP&) { Add("Refused", true); };
  }

  void Add(std::string line, bool last = false) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    ends_ += last ? 1 : 0;
    changed_.notify_all();
  }

  // Waits for the event that ends a request, then for the rest of the
  // completion on the UI thread.
  std::vector<std::string> WaitEnd(platform::LoopDispatcher& ui) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return ends_ > 0; });
    }
    ui.RunAndWait([] {});
    return Take();
  }

  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    ends_ = 0;
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  int ends_ = 0;
};

}  // namespace kestrum::test
