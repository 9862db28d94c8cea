#pragma once
// A command that stops cleanly on Ctrl-C exits with this status.

#include "platform/InterruptWatch.h"

namespace kestrum::cli {

inline constexpr int kExitInterrupted = 130;
using platform::InterruptWatch;

}  // namespace kestrum::cli
