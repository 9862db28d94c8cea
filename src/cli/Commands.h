#pragma once
// One function per command of kestrum-cli. Each gets the arguments after the
// command name and returns the process exit status.

#include <string>
#include <vector>

namespace kestrum::cli {

using Args = std::vector<std::string>;

int Inspect(const Args& args);
int Export(const Args& args);
int Move(const Args& args);
int CheckUpdate(const Args& args);

// Exit statuses shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// check-update: the check failed (neither a newer release nor none).
inline constexpr int kExitOtherOutcome = 3;

}  // namespace kestrum::cli
