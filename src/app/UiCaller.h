#pragma once
// The wizard's UI dispatcher: calls from workers run on the thread of a
// context object (the main window). Unlike a blocking queued connection the
// wait can be given up: once the window is closing, Abandon() wakes every
// waiting worker at once instead of holding the UI thread's join hostage.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/UiDispatcher.h"

namespace kestrum::app {

class UiCaller final : public platform::UiDispatcher {
 public:
  explicit UiCaller(QObject* context) : context_(context) {}
  ~UiCaller() override { Abandon(); }
  UiCaller(const UiCaller&) = delete;
  UiCaller& operator=(const UiCaller&) = delete;

  // On the context's thread itself both run fn at once.
  bool RunAndWait(std::function<void()> fn) override;
  // Waits only while kMaxQueued posted calls have not run yet: a worker never
  // runs far ahead of the screen, so the UI thread never has a long backlog
  // to work off in one go.
  void Post(std::function<void()> fn) override;
  void PostLater(std::function<void()> fn) override;
  // On the context's thread a wait turns a nested event loop, so the calls
  // the waited-for work makes are served meanwhile.
  bool IsUiThread() const override;
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) override;

  static constexpr int kMaxQueued = 64;

  // From the UI thread, before it waits for a worker: nothing queued runs any
  // more and no call waits again.
  void Abandon();

 private:
  // Shared with the queued calls, which may outlive this object.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> abandoned{false};
    int queued = 0;  // posted calls not run yet; under mutex
  };

  bool OnContextThread() const;

  QObject* context_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kestrum::app
