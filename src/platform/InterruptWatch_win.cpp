#include <windows.h>

#include <mutex>

#include "platform/InterruptWatch.h"

namespace kestrum::platform {
namespace {

// The console calls its handlers on a thread of its own; one watch at a time.
std::mutex activeMutex;
InterruptWatch* active = nullptr;
void (*notify)(InterruptWatch*) = nullptr;
// Set once the active watch is gone, that is once the command has stopped
// and saved: the end a closing console waits for.
HANDLE watchEnded = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !ending) return FALSE;
  {
    std::lock_guard lock(activeMutex);
    if (!active) return FALSE;
    notify(active);
  }
  // Windows ends the process as soon as this returns from a closed window,
  // a log-off or a shut-down (and after about five seconds in any case), so
  // the command's stop and save happen before. The console's lock may be
  // held while we wait: the watch signals its end before it unregisters.
  if (ending) ::WaitForSingleObject(watchEnded, 20000);
  return TRUE;
}

}  // namespace

struct InterruptWatch::System {};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)), system_(std::make_unique<System>()) {
  std::lock_guard lock(activeMutex);
  if (!watchEnded) watchEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(watchEnded);
  active = this;
  notify = [](InterruptWatch* watch) { watch->Interrupt(); };
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch() {
  {
    std::lock_guard lock(activeMutex);
    if (active == this) active = nullptr;
    ::SetEvent(watchEnded);
  }
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

}  // namespace kestrum::platform
