#pragma once
// Runs `program` with this process's own arguments in place of this process
// (one file per system). Returns only when it could not be started.

#include <string>

namespace kestrum::app {

void RunInstead(const std::string& program, char** argv);

}  // namespace kestrum::app
