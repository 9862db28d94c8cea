#include <windows.h>

#include <mutex>

#include "platform/InterruptWatch.h"

namespace kestrum::platform {
namespace {

// The console calls its handlers on a thread of its own; one watch at a time.
std::mutex activeMutex;
InterruptWatch* active = nullptr;
void (*notify)(InterruptWatch*) = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  std::lock_guard lock(activeMutex);
  if (!active) return FALSE;
  notify(active);
  return TRUE;
}

}  // namespace

struct InterruptWatch::System {};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)), system_(std::make_unique<System>()) {
  std::lock_guard lock(activeMutex);
  active = this;
  notify = [](InterruptWatch* watch) { watch->Interrupt(); };
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  std::lock_guard lock(activeMutex);
  if (active == this) active = nullptr;
}

}  // namespace kestrum::platform
