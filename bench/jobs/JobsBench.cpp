// Several items in flight against a service that takes its time. ITEMS items
// with three pictures each are moved by the moving worker in this process
// over the HTTP client, against the stand-in as a separate process that
// answers every protocol request after 50 ms and serves 16 at once. The same
// package is moved with jobs 1 (the baseline) and with jobs JOBS, each from a
// fresh copy; the stand-in names what it stores after the source address, so
// the two rewritten packages must come out byte for byte the same.
//
//   bench_jobs SERVICE_PROGRAM PICTURE_FOLDER [ITEMS [JOBS]]
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <tuple>

#include "MoveBenchSupport.h"
#include "cli/ConsoleMovingView.h"
#include "moving/AlbumSelection.h"
#include "moving/HttpPhotoService.h"
#include "moving/MoveWorker.h"

namespace {

using namespace kestrum;
using namespace kestrum::bench;

struct Measured {
  double run = 0;
  Cpu cpu, serviceCpu;
  size_t moved = 0, left = 0;
  std::string package;
  RunEnd end = RunEnd::Finished;
};

bool MoveWithJobs(const StandInProcess& standIn, const fs::path& work, int items, int jobs, Measured& out) {
  RunTables tables;
  tables.csvFileName = (work / ("jobs" + std::to_string(jobs) + ".csv")).string();
  // The same addresses in both runs, so the service stores the same names.
  WritePackage(tables.csvFileName, items, standIn.url() + "/pictures", "1");
  QuietLoginView loginView;
  {
    LoginRunner login(tables, loginView, standIn.url());
    login.Execute("bench", "bench", {});
  }
  if (!loginView.done || !LoadPackage(tables) || !CollectSelectedSites(tables, {})) {
    std::fprintf(stderr, "bench_jobs: login or load failed %s\n", loginView.error.c_str());
    return false;
  }
  HttpPhotoService service(standIn.url());
  std::FILE* devNull = std::fopen("/dev/null", "w");
  cli::ConsoleMovingView view(tables, devNull, false);
  MoveOptions options;
  options.jobs = jobs;
  MoveWorker worker(tables, service, view, options);
  const Cpu cpuStart = SelfCpu(), serviceStart = standIn.Used();
  const auto start = Clock::now();
  out.end = worker.Run().end;
  out.run = Seconds(Clock::now() - start);
  out.cpu = SelfCpu() - cpuStart;
  out.serviceCpu = standIn.Used() - serviceStart;
  std::fclose(devNull);
  std::tie(out.moved, out.left) = Outcome(tables.csvFileName);
  std::ifstream in(tables.csvFileName, std::ios::binary);
  out.package.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const double perPicture = 1000 * out.cpu.Total() / std::max<size_t>(out.moved, 1);
  std::printf("  jobs %2d: run %.1f s, %zu pictures moved, %zu items left with source addresses; client CPU %.2f s "
              "(user %.2f + sys %.2f) = %.3f ms per picture; the stand-in used %.1f s CPU\n",
              jobs, out.run, out.moved, out.left, out.cpu.Total(), out.cpu.user, out.cpu.sys, perPicture,
              out.serviceCpu.Total());
  std::fflush(stdout);
  return out.end == RunEnd::Finished && out.moved == 3 * static_cast<size_t>(items) && out.left == 0;
}

int Bench(const std::string& service, const fs::path& sources, int items, int jobs, const fs::path& work) {
  fs::create_directories(work / "pictures");
  for (int p = 0; p < 3; ++p)
    fs::copy_file(sources / kSources[p], work / "pictures" / ("p" + std::to_string(p + 1) + ".jpg"));
  std::ofstream(work / "config.json") << R"({"accounts": [{"user": "bench", "password": "bench"}],
      "staticFolders": [{"urlPath": "/pictures", "folder": "pictures"}],
      "delayMs": 50, "maxConcurrentRequests": 16, "namesFromSource": true})";
  StandInProcess standIn(service, work);
  if (standIn.url().empty()) {
    std::fprintf(stderr, "bench_jobs: the stand-in did not start\n");
    return 1;
  }
  std::printf("move of %d items x 3 pictures against the stand-in on loopback, 50 ms per request, 16 at once\n",
              items);
  Measured one, several;
  const bool okOne = MoveWithJobs(standIn, work, items, 1, one);
  const bool okSeveral = MoveWithJobs(standIn, work, items, jobs, several);
  const bool same = one.package == several.package;
  const double perOne = one.cpu.Total() / std::max<size_t>(one.moved, 1);
  const double perSeveral = several.cpu.Total() / std::max<size_t>(several.moved, 1);
  std::printf("  jobs %d against jobs 1: %.1fx faster (goal at least 6x); client CPU per picture %.2fx of jobs 1 "
              "(goal at most 1.10x); rewritten packages %s\n",
              jobs, one.run / std::max(several.run, 1e-9), perSeveral / std::max(perOne, 1e-12),
              same ? "byte-identical" : "DIFFERENT");
  if (!okOne || !okSeveral) std::fprintf(stderr, "bench_jobs: not every picture moved\n");
  return okOne && okSeveral && same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_jobs SERVICE_PROGRAM PICTURE_FOLDER [ITEMS [JOBS]]\n");
    return 2;
  }
  const int items = argc > 3 ? std::atoi(argv[3]) : 2000;
  const int jobs = argc > 4 ? std::atoi(argv[4]) : 8;
  char pattern[] = "/tmp/kestrum-bench-jobs-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  int rc = 1;
  try {
    rc = Bench(argv[1], argv[2], items, jobs, pattern);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_jobs: %s\n", e.what());
  }
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return rc;
}
