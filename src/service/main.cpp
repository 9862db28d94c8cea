// kestrum-photo-service: the stand-in photo service for tests and the local demo.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/InterruptWatch.h"
#include "platform/SystemFile.h"
#include "service/PhotoService.h"
#include "service/ServiceConfig.h"

namespace {

// Printed by Usage: to standard output for --help, and to standard error after a problem.
constexpr const char* kUsage =
    "usage: kestrum-photo-service --config FILE --data FOLDER [--port N] [--host ADDRESS] [--quiet]\n"
    "\n"
    "  --config FILE    accounts, albums and limits (JSON; see src/service/README.md)\n"
    "  --data FOLDER    where moved pictures are stored (created when missing)\n"
    "  --port N         port to listen on; 0 (the default) takes any free port\n"
    "  --host ADDRESS   address to listen on (default 127.0.0.1)\n"
    "  --quiet          no request log on standard error\n"
    "\n"
    "On start it prints one line \"listening on http://HOST:PORT\" on standard output.\n"
    "SIGINT or SIGTERM stops it cleanly.\n";

// With a problem, prints it and the usage to standard error and gives exit code 2. Without one, as
// for --help, prints the usage to standard output and gives 0.
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "kestrum-photo-service: %s\n\n", problem);
  std::fputs(kUsage, problem ? stderr : stdout);
  return problem ? 2 : 0;
}

// Base-10 strtol that must consume the whole text. For example, "8080x" fails because end stops at
// 'x', "" fails, and "-1" or "70000" fail the range check. Leading spaces are still skipped by
// strtol.
bool ParsePort(const char* text, int& port) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > 65535) return false;
  port = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The loop below indexes this vector, so argc is reset to its size rather than kept from the raw
  // argv.
  const std::vector<std::string> arguments = kestrum::platform::ProgramArguments(argc, argv);
  kestrum::platform::PrepareConsole();
  argc = static_cast<int>(arguments.size());
  std::string config, data, host = "127.0.0.1";
  int port = 0;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = arguments[i];
    // Moves i past the option's value so the loop does not read it as an argument. Returns nullptr
    // when the option is the last argument.
    auto value = [&]() -> const char* { return i + 1 < argc ? arguments[++i].c_str() : nullptr; };
    if (a == "--help" || a == "-h") return Usage(nullptr);
    if (a == "--quiet") {
      quiet = true;
    } else if (a == "--config" || a == "--data" || a == "--host" || a == "--port") {
      const char* v = value();
      if (!v) return Usage((a + " needs a value").c_str());
      if (a == "--config")
        config = v;
      else if (a == "--data")
        data = v;
      else if (a == "--host")
        host = v;
      else if (!ParsePort(v, port))
        return Usage("--port needs a number from 0 to 65535");
    } else {
      return Usage(("unknown argument " + a).c_str());
    }
  }
  if (config.empty() || data.empty()) return Usage("--config and --data are required");

  // The stop signals are taken before any thread starts; they stop the
  // service only while it exists.
  std::mutex runningMutex;
  // Shared between the signal callback and this thread under runningMutex; null whenever no
  // service may be stopped.
  kestrum::service::PhotoService* running = nullptr;
  // Runs on a stop signal. A signal before the pointer is set, or after it is cleared, does
  // nothing.
  const kestrum::platform::InterruptWatch watch([&] {
    std::lock_guard lock(runningMutex);
    if (running) running->Stop();
  });
  kestrum::platform::IgnoreBrokenPipes();

  try {
    kestrum::service::PhotoService service(
        kestrum::service::LoadServiceConfig(kestrum::platform::PathFromUtf8(config)), kestrum::platform::PathFromUtf8(data));
    if (!quiet) service.SetLog([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    // Bound before the pointer is published and the URL printed, so with --port 0 the printed line
    // carries the port that was actually taken.
    service.Bind(host, port);
    // Forgotten before the service goes away, however Serve() ends: a
    // signal arriving during shutdown must not reach a destroyed server.
    struct Running {
      std::mutex& mutex;
      kestrum::service::PhotoService*& running;
      // Clears the pointer on every way out of the try block, exceptions included, before service
      // is destroyed.
      ~Running() {
        std::lock_guard lock(mutex);
        running = nullptr;
      }
    } forget{runningMutex, running};
    {
      std::lock_guard lock(runningMutex);
      running = &service;
    }
    // The one line callers wait for. It is flushed because a piped stdout may be block-buffered
    // and would otherwise hold it.
    std::printf("listening on %s\n", service.ListenUrl().c_str());
    std::fflush(stdout);
    // Blocks until Stop, called here only from the signal callback.
    service.Serve();
    if (!quiet) std::fprintf(stderr, "stopped\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrum-photo-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
