// A shop's package, moved by kestrum-cli move as a seller runs it: ITEMS items
// whose descriptions all show the same 5 pictures (banners, size chart,
// shipping notes) and 3 of their own, against the stand-in in this process,
// which takes 20 ms per transfer and counts them (16 requests at a time, so
// that its own picture fetches always find a thread). Prints the transfers and
// the wall time with reuse and with --no-reuse, at --jobs 1 and 8, and the
// transfers of a move killed (SIGKILL) half-way plus those of the run that
// takes it up. Goals: transfers with reuse = distinct pictures; cut plus
// resumed = distinct pictures (the kill may cost the one in flight per job);
// time falls with the transfers.
//
//   bench_move_shop KESTRUM_CLI PICTURE_FOLDER [ITEMS]
#include <signal.h>

#include <cstdlib>
#include <thread>

#include "MoveBenchSupport.h"
#include "service/PhotoService.h"
#include "service/ServiceConfig.h"

namespace {

using namespace kestrum;
using namespace kestrum::bench;

constexpr int kShared = 5, kOwn = 3;

void WriteShopPackage(const fs::path& file, int items, const std::string& pictures) {
  std::string text = text::GbkFromUtf8(
      "version 1.00\r\ntitle\tcid\tseller_cids\tprice\tnum\tdescription\tpicture\r\n"
      "宝贝名称\t宝贝类目\t店铺类目\t宝贝价格\t宝贝数量\t宝贝描述\t新图片\t运费承担\t销售属性组合\r\n");
  auto img = [&](int source, const std::string& query) {
    return "<p><img src=\"\"" + pictures + "/p" + std::to_string(source % 3 + 1) + ".jpg?" + query + "\"\" /></p>";
  };
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    text += "\"item " + n + "\"\t50010850\t1\t128.00\t30\t\"";
    for (int s = 0; s < kShared; ++s) text += img(s, "shared=" + std::to_string(s));
    for (int k = 0; k < kOwn; ++k) text += img(k, "item=" + n + "&amp;k=" + std::to_string(k));
    text += "\"\t\"main:1:0:|;\"\t2\t\"\"\r\n";
  }
  WriteUnicodeText(file, text, true);
}

struct Run {
  uint64_t transfers = 0;
  double wall = 0;
  int status = -1;
};

class Shop {
 public:
  Shop(const std::string& cli, const fs::path& sources, const fs::path& work, int items)
      : work_(work), items_(items), program_(work / "kestrum-cli") {
    fs::create_directories(work / "pictures");
    for (int p = 0; p < 3; ++p)
      fs::copy_file(sources / kSources[p], work / "pictures" / ("p" + std::to_string(p + 1) + ".jpg"));
    // A copy beside the packages, so its backups and journals land here.
    fs::copy_file(cli, program_);
    service_ = std::make_unique<service::PhotoService>(
        service::ParseServiceConfig(R"({"accounts": [{"user": "bench", "password": "bench"}],
            "staticFolders": [{"urlPath": "/pictures", "folder": "pictures"}], "transferDelayMs": 20,
            "maxConcurrentRequests": 16})",
                                    work),
        work / "data");
    url_ = "http://127.0.0.1:" + std::to_string(service_->Start("127.0.0.1", 0));
  }

  // One move of a fresh package (or of `package` as it stands); with a kill,
  // SIGKILL once that many transfers have come in.
  Run Move(const std::string& name, std::vector<std::string> flags, uint64_t killAfter = 0, bool fresh = true) {
    const fs::path package = work_ / (name + ".csv");
    if (fresh) WriteShopPackage(package, items_, url_ + "/pictures");
    std::vector<std::string> args = {program_.string(), "move",  "--service",  url_,
                                     "--user",          "bench", "--password", "bench"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back(package.string());
    const uint64_t before = service_->Transfers();
    const auto start = Clock::now();
    const pid_t pid = Spawn(args, -1);
    Run run;
    if (pid <= 0) return run;
    if (killAfter > 0) {
      while (service_->Transfers() - before < killAfter && waitpid(pid, &run.status, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      kill(pid, SIGKILL);
    }
    waitpid(pid, &run.status, 0);
    run.wall = Seconds(Clock::now() - start);
    run.transfers = service_->Transfers() - before;
    return run;
  }

  uint64_t Distinct() const { return kShared + uint64_t{kOwn} * items_; }
  bool AllMoved(const std::string& name) const {
    const auto [moved, left] = Outcome(work_ / (name + ".csv"));
    return moved == static_cast<size_t>(kShared + kOwn) * items_ && left == 0;
  }

 private:
  fs::path work_;
  int items_;
  fs::path program_;
  std::unique_ptr<service::PhotoService> service_;
  std::string url_;
};

int Bench(const std::string& cli, const fs::path& sources, int items, const fs::path& work) {
  Shop shop(cli, sources, work, items);
  const uint64_t distinct = shop.Distinct(), places = uint64_t{kShared + kOwn} * items;
  std::printf(
      "kestrum-cli move of a shop: %d items, %d pictures shared by all and %d of their own (%llu places, "
      "%llu distinct pictures), 20 ms per transfer\n",
      items, kShared, kOwn, static_cast<unsigned long long>(places), static_cast<unsigned long long>(distinct));
  bool ok = true;
  double reuseWall[2] = {}, everyWall[2] = {};
  const int jobs[2] = {1, 8};
  for (int j = 0; j < 2; ++j) {
    const std::string n = std::to_string(jobs[j]);
    const Run reuse = shop.Move("reuse" + n, {"--jobs", n});
    const Run every = shop.Move("every" + n, {"--jobs", n, "--no-reuse"});
    reuseWall[j] = reuse.wall;
    everyWall[j] = every.wall;
    std::printf(
        "  --jobs %d: with reuse %llu transfers in %.1f s; --no-reuse %llu transfers in %.1f s; "
        "%.1fx fewer transfers, %.1fx faster (goal: transfers = %llu distinct)\n",
        jobs[j], static_cast<unsigned long long>(reuse.transfers), reuse.wall,
        static_cast<unsigned long long>(every.transfers), every.wall,
        static_cast<double>(every.transfers) / std::max<uint64_t>(reuse.transfers, 1),
        every.wall / std::max(reuse.wall, 1e-9), static_cast<unsigned long long>(distinct));
    ok = ok && reuse.transfers == distinct && every.transfers == places && shop.AllMoved("reuse" + n) &&
         shop.AllMoved("every" + n);
  }
  std::printf("  --jobs 8 against --jobs 1: with reuse %.1fx faster, --no-reuse %.1fx faster\n",
              reuseWall[0] / std::max(reuseWall[1], 1e-9), everyWall[0] / std::max(everyWall[1], 1e-9));

  for (const int j : jobs) {
    const std::string n = "resume" + std::to_string(j);
    const Run cut = shop.Move(n, {"--jobs", std::to_string(j)}, distinct / 2);
    const Run resumed = shop.Move(n, {"--jobs", std::to_string(j)}, 0, false);
    const uint64_t sum = cut.transfers + resumed.transfers;
    std::printf(
        "  kill -9 half-way at --jobs %d: the cut run sent %llu, the resumed run %llu, together %llu "
        "(goal %llu; the kill may cost up to %d in flight)\n",
        j, static_cast<unsigned long long>(cut.transfers), static_cast<unsigned long long>(resumed.transfers),
        static_cast<unsigned long long>(sum), static_cast<unsigned long long>(distinct), j);
    ok = ok && sum >= distinct && sum <= distinct + static_cast<uint64_t>(j) && shop.AllMoved(n);
  }
  if (!ok) std::fprintf(stderr, "bench_move_shop: a goal was missed or not every picture moved\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_move_shop KESTRUM_CLI PICTURE_FOLDER [ITEMS]\n");
    return 2;
  }
  const int items = argc > 3 ? std::atoi(argv[3]) : 1000;
  char pattern[] = "/tmp/kestrum-bench-shop-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  int rc = 1;
  try {
    rc = Bench(argv[1], argv[2], items, pattern);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_move_shop: %s\n", e.what());
  }
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return rc;
}
