// The upgrader's downloader fetching one large file from a loopback server
// into a file, side by side with `curl -s -o` for the same file. Prints the
// best of a few runs of each, their ratio and this process's peak memory.
// Usage: bench_upgrader_download SIZE_MB [RUNS]

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/LoopDispatcher.h"
#include "upgrader/HttpDownloader.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// VmHWM is the peak resident set size in kB; atol skips the spaces after the label. Returns -1
// when the line is absent.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const size_t size = megabytes << 20;
  const fs::path dir = fs::temp_directory_path() / ("kestrum-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path source = dir / "source.bin";
  {
    std::ofstream out(source, std::ios::binary);
    // One 1 MiB block is filled with a fixed byte pattern and written `megabytes` times, so the
    // file is exactly `size` bytes.
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (size_t i = 0; i < megabytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

  // The server streams the file from disk, so its memory stays flat too.
  httplib::Server server;
  server.Get("/file.bin", [&](const httplib::Request&, httplib::Response& res) {
    // Each request opens its own stream; the shared_ptr captured by the provider keeps it alive
    // after the handler returns.
    auto in = std::make_shared<std::ifstream>(source, std::ios::binary);
    res.set_content_provider(size, "application/octet-stream",
                             [in](size_t offset, size_t length, httplib::DataSink& sink) {
                               // At most 256 KiB per call, read from the requested offset; gcount
                               // sends only what was actually read.
                               std::string chunk(std::min<size_t>(length, 256 * 1024), '\0');
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                               sink.write(chunk.data(), static_cast<size_t>(in->gcount()));
                               return true;
                             });
  });
  // Binding to any port lets the system pick a free one; listen_after_bind then blocks the serving
  // thread until server.stop.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file.bin";

  kestrum::platform::LoopDispatcher ui;
  double longestUiWaitMs = 0;
  long reports = 0;
  double reportSeconds = 0;
  auto download = [&](bool withProgress) {
    kestrum::upgrader::TauCustomHTTP http(ui);
    std::promise<bool> done;
    http.URL = url;
    http.OutputFileName = (dir / "ours.bin").string();
    http.Proxy.AccessType = kestrum::upgrader::TauHTTPAccessType::atDirect;
    // Success means the reported byte count equals the file size; a short download counts as a
    // failure.
    http.OnDone = [&](auto&, auto&, auto&, uint64_t got) { done.set_value(got == size); };
    http.OnRequestFailed = [&](auto&) { done.set_value(false); };
    long calls = 0;
    if (withProgress)
      http.OnTransferProgress = [&calls](auto&, auto&, auto, auto, auto, auto, auto, auto, auto&) { ++calls; };
    // A probe posts to the UI thread every 5 ms and notes how long each call
    // waited: the longest wait is the longest the UI thread was kept busy.
    std::atomic<bool> probing{true};
    // Written by the probe's calls on the UI thread and read here once the probe has stopped.
    std::atomic<long long> longestUs{0};
    std::thread probe([&] {
      while (probing) {
        const auto posted = Clock::now();
        ui.Post([&, posted] {
          const long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
          if (us > longestUs) longestUs = us;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const auto start = Clock::now();
    ui.RunAndWait([&] { http.StartRequest(); });
    // Blocks until either OnDone or OnRequestFailed fills the promise.
    const bool ok = done.get_future().get();
    const auto took = Clock::now() - start;
    probing = false;
    probe.join();
    // The probe's posted calls refer to longestUs, a local of this lambda, so the empty round trip
    // through ui comes before it is read and before the lambda returns.
    ui.RunAndWait([] {});
    // Kept across all runs, with and without the progress handler.
    longestUiWaitMs = std::max(longestUiWaitMs, static_cast<double>(longestUs) / 1000.0);
    // Only the last run with progress is reported.
    if (withProgress) reports = calls, reportSeconds = Seconds(took);
    return ok ? Seconds(took) : -1.0;
  };
  auto curl = [&] {
    // --noproxy '*' keeps curl direct to the loopback server, as atDirect does for the downloader.
    const std::string command = "curl -s --noproxy '*' -o '" + (dir / "curl.bin").string() + "' '" + url + "'";
    const auto start = Clock::now();
    const int rc = std::system(command.c_str());
    return rc == 0 ? Seconds(Clock::now() - start) : -1.0;
  };

  // A failed run returns -1, which min keeps, so best[1] > 0 at the end shows that every
  // downloader run without progress succeeded.
  double best[3] = {1e9, 1e9, 1e9};  // curl, ours, ours with a progress handler
  for (int i = 0; i < runs; ++i) {
    best[0] = std::min(best[0], curl());
    best[1] = std::min(best[1], download(false));
    best[2] = std::min(best[2], download(true));
  }
  // Checks only the sizes of the files left by the last run.
  const bool same = fs::file_size(dir / "ours.bin") == size && fs::file_size(dir / "curl.bin") == size;
  std::printf(
      "%zu MB into a file, best of %d: curl -s -o %.3f s, downloader %.3f s (ratio %.2f), "
      "with a progress handler %.3f s (ratio %.2f)%s\n",
      megabytes, runs, best[0], best[1], best[1] / best[0], best[2], best[2] / best[0], same ? "" : "  SIZE MISMATCH");
  std::printf(
      "%zu MB: peak resident memory of the downloading process %ld KB; longest wait of a UI-thread call %.1f ms\n",
      megabytes, PeakKb(), longestUiWaitMs);
  std::printf("%zu MB: %ld progress reports reached the UI thread in the last run (%.0f a second)\n", megabytes,
              reports, reportSeconds > 0 ? static_cast<double>(reports) / reportSeconds : 0.0);

  // Stops the listener so the serving thread can be joined before the folder is removed.
  server.stop();
  serving.join();
  fs::remove_all(dir);
  return same && best[1] > 0 ? 0 : 1;
}
