/*
 * execv swaps in the program and returns only on failure.
 */
#include <unistd.h>

#include "app/RunInstead.h"

namespace kestrum::app {

void RunInstead(const std::string& program, char** argv) {
  ::execv(program.c_str(), argv);
}

}  // namespace kestrum::app
