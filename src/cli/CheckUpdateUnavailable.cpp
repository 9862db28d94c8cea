// check-update where the auto-upgrader is not built (Windows, for now): the
// check fails, with the status the Linux tool gives a failed check.

#include <cstdio>

#include "cli/Commands.h"

namespace kestrum::cli {

int CheckUpdate(const Args&) {
  std::fprintf(stderr, "kestrum-cli: check-update is not available in this build\n");
  return kExitOtherOutcome;
}

}  // namespace kestrum::cli
