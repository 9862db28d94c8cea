// kestrum-cli check-update against the stand-in publishing signed releases.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "CliRunner.h"
#include "StandIn.h"
#include "TestSupport.h"
#include "moving/LoopbackServer.h"
#include "upgrader/ReleaseSigning.h"

namespace kestrum::test {
namespace {

using nlohmann::json;

class CheckUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Publish and the signing cases run minisign, so without it the test is skipped rather than
    // failed.
    if (!SigningKey::Available()) GTEST_SKIP() << "minisign is not installed";
    std::filesystem::create_directories(releases / "update");
    WriteFile(releases / "update/kestrum-mover-3.0.5", "new program");
    // The StandIn is given the update folder as its updateFolder, and info is the address at which
    // it should serve updateinfo.inf from that folder.
    standIn =
        std::make_unique<StandIn>(R"({"accounts": [], "updateFolder": ")" + (releases / "update").string() + R"("})");
    info = standIn->url() + "/update/updateinfo.inf";
  }

  // Publishes `text` as the info file, signed with the build's key unless
  // `sign` is false.
  void Publish(const std::string& text, bool sign = true) {
    const auto file = releases / "update/updateinfo.inf";
    WriteFile(file, text);
    // The old signature goes first, so an unsigned publish leaves no .minisig at all rather than
    // one made for an earlier text.
    std::filesystem::remove(releases / "update/updateinfo.inf.minisig");
    if (!sign) return;
    const std::string keyDir = KESTRUM_UPDATE_KEY_DIR;
    // The trusted comment is set with -t, and stdin comes from /dev/null so that any prompt from
    // minisign cannot hold up the test.
    const std::string cmd = "minisign -S -s " + ShellQuote(keyDir + "/kestrum-update.key") + " -m " +
                            ShellQuote(file.string()) + " -t 'Kestrum mover' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  TempDir releases;
  std::unique_ptr<StandIn> standIn;
  std::string info;
};

TEST_F(CheckUpdateTest, OutcomesAndExitStatuses) {
  const std::string file = standIn->url() + "/update/kestrum-mover-3.0.5";
  // The cases compare against this release: 3.0.4 is older than 3.0.5, 05/10/2013 falls before
  // 12/31/2013, and 01/01/2014 falls after it.
  const std::string release = "#version=3.0.5\r\n#date=12/31/2013\r\n#url=" + file +
                              "\r\n#sha2561=" + std::string(64, '0') + "\r\n#message={New:\r\nfaster}\r\n#method=1\r\n";
  SigningKey other;
  ASSERT_TRUE(other.ok());
  struct Case {
    const char* name;
    std::string published;  // "-": nothing at all
    bool sign;
    std::vector<std::string> args;
    int status;
    std::string outcome;
  };
  // Status 0 means an update was found, 1 means none, and 3 means the check itself failed; usage
  // errors get status 2, tested in BadUsage.
  const Case cases[] = {
      {"newer by number", release, true, {"--version", "3.0.4"}, 0, "update"},
      {"same number", release, true, {"--version", "3.0.5"}, 1, "none"},
      {"newer by date", release, true, {"--by", "date", "--date", "05/10/2013"}, 0, "update"},
      {"older by date", release, true, {"--by", "date", "--date", "01/01/2014"}, 1, "none"},
      {"unsigned", release, false, {"--version", "3.0.4"}, 3, "bad-signature"},
      {"signed with another key",
       release,
       true,
       {"--version", "3.0.4", "--public-key", other.PublicKeyFile()},
       3,
       "bad-signature"},
      {"no info file", "-", false, {"--version", "3.0.4"}, 3, "no-info-file"},
  };
  for (const auto& c : cases) {
    if (c.published == "-") {
      std::filesystem::remove(releases / "update/updateinfo.inf");
    } else {
      // Each case republishes or removes the info file, so no case depends on what an earlier case
      // left behind.
      Publish(c.published, c.sign);
    }
    std::vector<std::string> args = {"check-update", "--info-url", info, "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    const json out = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(out.is_object()) << c.name << ": " << r.out;
    EXPECT_EQ(out["outcome"], c.outcome) << c.name;
    if (c.outcome == "update") {
      // The file the release lists comes back as the one entry of files, and the braces of
      // #message are not part of the message.
      EXPECT_EQ(out["files"], json::array({file})) << c.name;
      EXPECT_EQ(out["message"], "New:\r\nfaster") << c.name;
      EXPECT_EQ(out["method"], 1) << c.name;
    }
  }

  // The message as a maker saves it, in UTF-8 or in the Chinese code page:
  // the JSON carries it in UTF-8 either way.
  for (const std::string& written : {std::string("新版本：更快"), test::G("新版本：更快")}) {
    std::string text = release;
    // 12 is the length of "New:\r\nfaster": four letters and a colon make 5, \r\n makes 2, and
    // "faster" makes 6, for 13 minus the colon counted twice; that is N,e,w,:,\r,\n,f,a,s,t,e,r,
    // which is 12 characters.
    text.replace(text.find("New:\r\nfaster"), 12, written);
    Publish(text);
    const CliResult r = RunCli({"check-update", "--info-url", info, "--version", "3.0.4", "--json"});
    EXPECT_EQ(json::parse(r.out, nullptr, false)["message"], "新版本：更快") << r.out;
  }

  // A file changed after signing.
  Publish(release);
  // Overwriting the text after Publish leaves the old .minisig in place, so the file and its
  // signature no longer agree. Without --json, the outcome is the first line of the output.
  WriteFile(releases / "update/updateinfo.inf", "#version=9\r\n#url=http://127.0.0.1:1/evil\r\n");
  const CliResult tampered = RunCli({"check-update", "--info-url", info, "--version", "3.0.4"});
  EXPECT_EQ(tampered.status, 3);
  EXPECT_EQ(tampered.out.substr(0, tampered.out.find('\n')), "bad-signature");

  // The listed file is published beside the info file, and nothing climbs out of the folder.
  httplib::Client client(standIn->url());
  auto got = client.Get("/update/kestrum-mover-3.0.5");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "new program");
  // Each ".." step is kept in the path, so if the server resolved it, the request would reach
  // outside the update folder; any status but 200 passes.
  got = client.Get("/update/../update/../../etc/passwd");
  ASSERT_TRUE(got);
  EXPECT_NE(got->status, 200);

  // Port 1 on the loopback address is used as an address with no listener, which must give
  // host-unreachable with status 3.
  const CliResult unreachable =
      RunCli({"check-update", "--info-url", "http://127.0.0.1:1/update/updateinfo.inf", "--version", "1", "--json"});
  EXPECT_EQ(unreachable.status, 3);
  EXPECT_EQ(json::parse(unreachable.out, nullptr, false)["outcome"], "host-unreachable");
}

// Ctrl-C ends a check that waits on a server which accepts and says nothing.
TEST_F(CheckUpdateTest, CtrlCStopsAWaitingCheck) {
  std::atomic<bool> asked{false};
  // The server marks that it was asked and then hangs, so once asked is true, the check is waiting
  // on a reply.
  LoopbackServer silent([&](const RecordedRequest&) {
    asked = true;
    return Answer{"", Answer::Then::Hang};
  });
  CliProcess cli({"check-update", "--info-url", silent.BaseUrl() + "/u.inf", "--version", "3.0.4"});
  ASSERT_TRUE(cli.Started());
  // The loop waits for the request for at most 1000 × 5 ms, which is 5 s.
  for (int i = 0; i < 1000 && !asked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(asked);
  // The 130 expected below is 128 plus the signal number 2 of SIGINT.
  cli.Signal(SIGINT);
  // Far below the 30 s stall limit: the stop, not the limit, ended it.
  EXPECT_EQ(cli.Wait(std::chrono::seconds(10)), 130) << cli.Err();
  // rfind with start 0 returns 0 only when the output begins with "stopped\n".
  EXPECT_EQ(cli.out.rfind("stopped\n", 0), 0u) << cli.out;
}

TEST_F(CheckUpdateTest, BadUsage) {
  // Each entry gives a name, the arguments, the expected status and a text the failure must show;
  // every one of these fails with status 2.
  ExpectFailures({
      {"no address", {"check-update", "--version", "1"}, 2, "usage:"},
      {"no version to compare", {"check-update", "--info-url", info}, 2, "usage:"},
      {"unknown comparison", {"check-update", "--info-url", info, "--version", "1", "--by", "size"}, 2, "usage:"},
      {"unknown option", {"check-update", "--info-url", info, "--version", "1", "--yes"}, 2, "usage:"},
      {"option without its value", {"check-update", "--info-url", info, "--version"}, 2, "usage:"},
      {"unreadable key",
       {"check-update", "--info-url", info, "--version", "1", "--public-key", "/nonexistent"},
       2,
       "public key"},
  });
}

}  // namespace
}  // namespace kestrum::test
