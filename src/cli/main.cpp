// kestrum-cli: the command-line front end over the same core as the wizard.

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "platform/Console.h"

namespace {

// One dispatch entry. name is compared exactly with the first argument, run gets the arguments
// after it, and usage is printed in the help.
struct Command {
  std::string_view name;
  int (*run)(const kestrum::cli::Args&);
  std::string_view usage;
};

// The order here is the order of the help text.
constexpr Command kCommands[] = {
    {"inspect", kestrum::cli::Inspect, "inspect PACKAGE.csv [--json]   show the items of a data package"},
    {"move", kestrum::cli::Move,
     "move [--service URL] --user U [--password P] [--sites all|ID;ID...] [--repair none|retry|delete]\n"
     "     [--max-time SECONDS] [--jobs N] [--report FILE.csv] PACKAGE.csv\n"
     "      move the pictures of a data package into the account's albums; --password is visible\n"
     "      to other users of this machine: prefer KESTRUM_PASSWORD or the terminal prompt"},
    {"export", kestrum::cli::Export, "export PACKAGE.csv OUT.zip [--force]   pack a data package into a zip archive"},
    {"check-update", kestrum::cli::CheckUpdate,
     "check-update --info-url URL --version V [--by number|date] [--date MM/DD/YYYY] [--public-key FILE] [--json]\n"
     "      whether a newer signed release is published (exit 0 yes, 1 no, 3 the check failed)"},
};

void PrintUsage(std::FILE* to) {
  kestrum::platform::Print(to, "usage: kestrum-cli COMMAND [ARGS]\n       kestrum-cli --help | --version\n\ncommands:\n");
  // usage is a string_view with no terminating null, so it is printed with %.*s and its size.
  for (const auto& c : kCommands) kestrum::platform::Print(to, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = kestrum::platform::ProgramArguments(argc, argv);
  kestrum::platform::PrepareConsole();
  // From here on, argc counts the arguments ProgramArguments returned, not the ones the runtime
  // passed.
  argc = static_cast<int>(arguments.size());
  // --version only counts when it stands alone. "kestrum-cli --version x" finds no command named
  // "--version" and ends as an unknown command.
  if (argc == 2 && arguments[1] == "--version") {
    kestrum::platform::Print(stdout, "kestrum-cli %s\n", KESTRUM_VERSION);
    return kestrum::cli::kExitOk;
  }
  // With no command, usage goes to stderr with the usage exit code. --help or -h prints to stdout
  // and succeeds, even with more arguments after it.
  if (argc < 2 || arguments[1] == "--help" || arguments[1] == "-h") {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? kestrum::cli::kExitUsage : kestrum::cli::kExitOk;
  }
  for (const auto& c : kCommands) {
    if (c.name != arguments[1]) continue;
    // An exception from a command becomes a one-line message and a failure exit code instead of
    // ending the process.
    try {
      return c.run(kestrum::cli::Args(arguments.begin() + 2, arguments.end()));
    } catch (const std::exception& e) {
      kestrum::platform::Print(stderr, "kestrum-cli: %s\n", e.what());
      return kestrum::cli::kExitFailure;
    }
  }
  kestrum::platform::Print(stderr, "kestrum-cli: unknown command '%s'\n\n", arguments[1].c_str());
  PrintUsage(stderr);
  return kestrum::cli::kExitUsage;
}
