#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <tuple>

#include "CliRunner.h"
#include "StandIn.h"
#include "package/PackageLock.h"

namespace kestrum::test {
namespace {

using namespace std::chrono_literals;

// A run of the command against the stand-in: the package before (UTF-8
// templates, see StandIn::Expand) and after (see StandIn::MovedDescriptions).
struct MoveCase {
  const char* name;
  std::string user;
  std::vector<std::string> options;  // after the login options, before the package
  std::vector<std::string> before;
  int status;
  // nullopt: the package file stays byte for byte as it was.
  std::optional<std::vector<std::string>> after;
  std::vector<std::string> outHas;
  std::string errHas;
  std::string password = "secret";
};

// Each case gets a stand-in of its own, so quotas and stored names start afresh.
void RunMoveCases(const std::vector<MoveCase>& cases, const std::string& serviceOverride = {}) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn standIn;
    standIn.WritePackage(c.before);
    const std::string original = ReadFile(standIn.Package());

    std::vector<std::string> args = {"move",    "--service", serviceOverride.empty() ? standIn.url() : serviceOverride,
                                     "--user",  c.user,      "--password",
                                     c.password};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(standIn.Package().string());
    CliProcess cli(args, standIn.Cli());
    ASSERT_TRUE(cli.Started());
    const int status = cli.Wait(60s);
    const std::string err = cli.Err();

    EXPECT_EQ(status, c.status) << cli.out << err;
    EXPECT_EQ(cli.out.find('\r'), std::string::npos) << "lines end with a bare line break";
    for (const auto& line : c.outHas)
      EXPECT_NE(cli.out.find(standIn.Expand(line)), std::string::npos) << line << "\n" << cli.out;
    EXPECT_NE(err.find(c.errHas), std::string::npos) << "stderr: " << err;
    // Once logged in, the tool keeps a copy of the package as it was.
    EXPECT_EQ(standIn.Backups(), c.status == 3 ? std::vector<std::string>{} : std::vector<std::string>{original});
    if (!c.after) {
      EXPECT_EQ(ReadFile(standIn.Package()), original);
    } else {
      EXPECT_EQ(standIn.MovedDescriptions(), *c.after);
      const size_t stored = standIn.ExpectStoredCopies();
      EXPECT_EQ(stored > 0, std::ranges::any_of(*c.after, [](const auto& d) { return d.find("{new:") != d.npos; }));
    }
  }
}

const std::string kSpring1 = R"(<img src="{src}/spring-1.jpg">)";
const std::string kSpring2 = R"(<img src="{src}/spring-2.jpg">)";
const std::string kSummer1 = R"(<img src="{src}/summer-1.jpg">)";
const std::string kLocal = R"(<img src="file://{local}/summer-1 local.jpg">)";
const std::string kGone = R"(<img src="{src}/gone.jpg">)";
const std::string kGone2 = R"(<img src="{src}/gone-2.jpg">)";
const std::string kRemoved = R"(<img src="{url}/images/removed.gif">)";

const std::string kNew1 = R"(<img src="{new:spring-1}">)";
const std::string kNew2 = R"(<img src="{new:spring-2}">)";
const std::string kNewSummer = R"(<img src="{new:summer-1}">)";
const std::string kNewLocal = R"(<img src="{new:summer-1_local}">)";

TEST(CliMove, MovesEveryPictureAndRewritesTheDescriptions) {
  RunMoveCases({
      {"pictures by address, the same one twice, in CSS, a local file and an item without pictures",
       "seller",
       {},
       {"<p>" + kSpring1 + "</p><p>面料柔软</p>" + kSpring1 + kSpring2,
        R"x(<div style="background:url({src}/summer-1.jpg)">)x" + kLocal + "</div>", "<p>纯手工制作</p>"},
       0,
       {{"<p>" + kNew1 + "</p><p>面料柔软</p>" + kNew1 + kNew2,
         R"x(<div style="background:url({new:summer-1})">)x" + kNewLocal + "</div>", "<p>纯手工制作</p>"}},
       {"宝贝(t1)，商品图片共2张 完成:2 出错:0\n", "宝贝(t3)，商品图片共0张 完成:0 出错:0\n",
        "共3个宝贝 完成:3 出错:0  (处理百分比:100%)\n", "数据包处理完成，请继续下一步",
        "done: 0 items with failed pictures"},
       ""},
  });
}

TEST(CliMove, AlbumChoiceLimitsWhatMoves) {
  const std::vector<std::string> before = {kSpring1 + kSummer1, kLocal + kSpring2};
  RunMoveCases({
      {"one album", "seller", {"--sites", "1001"}, before, 0, {{kNew1 + kSummer1, kLocal + kNew2}}, {}, ""},
      {"two albums",
       "seller",
       {"--sites", "1002;1003"},
       before,
       0,
       {{kSpring1 + kNewSummer, kNewLocal + kSpring2}},
       {},
       ""},
      {"all", "seller", {"--sites", "all"}, before, 0, {{kNew1 + kNewSummer, kNewLocal + kNew2}}, {}, ""},
      {"an album the account does not have",
       "seller",
       {"--sites", "9999"},
       before,
       2,
       {},
       {},
       "the account has no album '9999'"},
  });
}

TEST(CliMove, FailedPicturesAndTheRepairChoices) {
  const std::vector<std::string> before = {kSpring1 + kGone, kSummer1};
  const std::vector<std::string> kept = {kNew1 + kGone, kNewSummer};
  const std::string failureLine = "图片({src}/gone.jpg)出现错误,错误为:图片获取失败。";
  RunMoveCases({
      {"no repair",
       "seller",
       {},
       before,
       0,
       kept,
       {"宝贝(t1)，商品图片共2张 完成:1 出错:1\n" + failureLine, "共2个宝贝 完成:1 出错:1  (处理百分比:100%)",
        "done: 1 items with failed pictures"},
       ""},
      {"retry: the picture fails again and the advice follows",
       "seller",
       {"--repair", "retry"},
       before,
       0,
       kept,
       {"修复错误图片\n", failureLine + "\n多次修复后如果仍有错误，表示原图异常，无法处理。",
        "done: 1 items with failed pictures"},
       ""},
      {"delete: the replacement address stands in for it",
       "seller",
       {"--repair", "delete"},
       before,
       0,
       {{kNew1 + R"(<img src="{url}/images/removed.gif">)", kNewSummer}},
       {"删除错误图片\n", "done: 0 items with failed pictures"},
       ""},
  });
}

// Several items in flight end as one at a time does, and the report tells
// what became of every picture.
TEST(CliMove, JobsAndTheReport) {
  StandIn standIn;
  std::vector<std::string> before = {kSpring1 + kGone, kSummer1};
  for (int i = 0; i < 10; ++i) before.push_back(kSpring2);
  standIn.WritePackage(before);
  TempDir dir;
  CliProcess cli({"move", "--service", standIn.url(), "--user", "seller", "--password", "secret", "--jobs", "4",
                  "--report", (dir / "report.csv").string(), standIn.Package().string()},
                 standIn.Cli());
  EXPECT_EQ(cli.Wait(60s), 0) << cli.Err();
  std::vector<std::string> after = {kNew1 + kGone, kNewSummer};
  for (int i = 0; i < 10; ++i) after.push_back(kNew2);
  EXPECT_EQ(standIn.MovedDescriptions(), after);

  // The ten items share one picture: whichever job came first moved it, the
  // others took over its new address.
  const std::string report = standIn.AsTemplate(ReadFile(dir / "report.csv"));
  int movedBy = 0;
  for (int i = 3; i <= 12 && movedBy == 0; ++i)
    if (report.find(std::to_string(i) + ",t" + std::to_string(i) + ",{src}/spring-2.jpg,{new:spring-2},已搬家,,") !=
        std::string::npos)
      movedBy = i;
  ASSERT_NE(movedBy, 0) << report;
  std::string expected =
      "\xEF\xBB\xBF行号,宝贝名称,原图片地址,新图片地址,结果,代码,信息\r\n"
      "1,t1,{src}/spring-1.jpg,{new:spring-1},已搬家,,\r\n"
      "1,t1,{src}/gone.jpg,,失败,20001,图片获取失败。\r\n"
      "2,t2,{src}/summer-1.jpg,{new:summer-1},已搬家,,\r\n";
  for (int i = 3; i <= 12; ++i)
    expected +=
        std::to_string(i) + ",t" + std::to_string(i) + ",{src}/spring-2.jpg,{new:spring-2}," +
        (i == movedBy ? std::string("已搬家,,") : "已沿用,,沿用第" + std::to_string(movedBy) + "行宝贝已搬家的图片") +
        "\r\n";
  EXPECT_EQ(report, expected);
  EXPECT_EQ(standIn.Transfers(), 4u);  // spring-1, gone, summer-1 and spring-2 once

  CliProcess bad({"move", "--user", "seller", "--password", "secret", "--jobs", "17", standIn.Package().string()},
                 standIn.Cli());
  EXPECT_EQ(bad.Wait(60s), 2);
  EXPECT_NE(bad.Err().find("--jobs"), std::string::npos);
}

// A stop code on a transfer or an analysis ends the run with the service's
// message; what moved before it is in the package file.
TEST(CliMove, StopCodesEndTheRun) {
  const std::vector<std::string> before = {kSpring1, kSpring2 + kSummer1 + kLocal, kSummer1};
  RunMoveCases({
      {"album space full on the third picture of an item",
       "full",
       {},
       before,
       4,
       {{kNew1, kNew2 + kNewSummer + kLocal, kSummer1}},
       {"[错误] 图片空间已满，请清理后再试。"},
       "图片空间已满，请清理后再试。 (30019)"},
      {"account suspended during the run",
       "frozen-later",
       {},
       before,
       4,
       {{kNew1, kNew2 + kSummer1 + kLocal, kSummer1}},
       {},
       "帐号已被冻结，请联系客服。 (50120)"},
      {"session expired",
       "short-session",
       {},
       before,
       4,
       {{kNew1, kNew2 + kSummer1 + kLocal, kSummer1}},
       {},
       "会话已过期，请重新登录。 (30010)"},
      {"session expired when the next item is analysed",
       "short-session",
       {},
       {kSpring1 + kSpring2, kSummer1},
       4,
       {{kNew1 + kNew2, kSummer1}},
       {"[错误] 会话已过期，请重新登录。"},
       "会话已过期，请重新登录。 (30010)"},
  });
}

// As in the wizard, the repair follows a run that ended on a stop code when
// items failed before it; the exit status stays the stop code's. "full" may
// store three pictures: the fourth, the second item's local one, is refused.
TEST(CliMove, RepairAfterAStopCode) {
  const std::vector<std::string> before = {kSpring1 + kGone + kGone2, kSpring2 + kSummer1 + kLocal};
  const std::string failures =
      "图片({src}/gone.jpg)出现错误,错误为:图片获取失败。\n图片({src}/gone-2.jpg)出现错误,错误为:图片获取失败。\n";
  RunMoveCases({
      {"delete",
       "full",
       {"--repair", "delete"},
       before,
       4,
       {{kNew1 + kRemoved + kRemoved, kNew2 + kNewSummer + kLocal}},
       // The local picture the stop code held back keeps its address, and its item stays failed.
       {failures,
        "删除错误图片\n宝贝(t1)，商品图片共3张 完成:3 出错:0\n"
        "图片({url}/pictures/gone.jpg)已删除，已换成占位图片\n"
        "图片({url}/pictures/gone-2.jpg)已删除，已换成占位图片\n共2个宝贝 完成:1 出错:1",
        "宝贝(t2)，商品图片共3张 完成:2 出错:1\n"},
       "图片空间已满，请清理后再试。 (30019)"},
      // The retry ends on the stop code again, at the first item, which is
      // settled as failed again; the second, reset and never reached, is pending.
      {"retry",
       "full",
       {"--repair", "retry"},
       before,
       4,
       {{kNew1 + kGone + kGone2, kNew2 + kNewSummer + kLocal}},
       {failures,
        "修复错误图片\n[错误] 图片空间已满，请清理后再试。\n宝贝(t1)，商品图片共3张 完成:1 出错:2\n"
        "图片({src}/gone.jpg)出现错误,错误为:图片空间已满，请清理后再试。\n"
        "图片({src}/gone-2.jpg)出现错误,错误为:图片获取失败。\n",
        "共2个宝贝 完成:0 出错:1"},
       "图片空间已满，请清理后再试。 (30019)"},
  });
}

// While another move or repair works on the package (the wizard, another
// script, another login session), the tool leaves it alone, also when it
// reaches the package through a link to its folder.
TEST(CliMove, APackageInUseIsLeftAlone) {
  StandIn standIn;
  standIn.WritePackage({kSpring1});
  const std::string before = ReadFile(standIn.Package());
  const std::optional<PackageLock> held = PackageLock::Try(standIn.Package());
  ASSERT_TRUE(held);
  TempDir other;
  std::filesystem::create_directory(other / "run");
  std::filesystem::create_directory_symlink(standIn.Package().parent_path(), other / "linked");
  const ScopedEnv session("XDG_RUNTIME_DIR", (other / "run").string());
  const CliResult r = RunCli({"move", "--service", standIn.url(), "--user", "seller", "--password", "secret",
                              "--repair", "retry", (other / "linked" / standIn.Package().filename()).string()});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("another move or repair is working on"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(standIn.Package()), before);
}

// The password need not be on the command line, where every user sees it.
TEST(CliMove, PasswordFromTheEnvironmentOrTheTerminal) {
  StandIn standIn;
  standIn.WritePackage({kSpring1});
  const std::string move = ShellQuote(standIn.Cli()) + " move --service " + ShellQuote(standIn.url()) +
                           " --user seller " + ShellQuote(standIn.Package().string());
  TempDir dir;
  const auto run = [&](const std::string& env) {
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    const int raw = std::system(
        ("env -u KESTRUM_PASSWORD " + env + " " + move + " </dev/null >" + ShellQuote(out) + " 2>" + ShellQuote(err))
            .c_str());
    return std::make_tuple(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err));
  };
  const auto [envStatus, envOut, envErr] = run("KESTRUM_PASSWORD=secret");
  EXPECT_EQ(envStatus, 0) << envErr;
  EXPECT_NE(envOut.find("logged in to"), std::string::npos) << envOut;
  const auto [noneStatus, noneOut, noneErr] = run("");
  EXPECT_EQ(noneStatus, 2);
  EXPECT_NE(noneErr.find("KESTRUM_PASSWORD"), std::string::npos) << noneErr;
  const CliResult usage = RunCli({"move"});
  EXPECT_NE(usage.err.find("--password: visible to every user of this machine"), std::string::npos) << usage.err;

  // On a terminal it is asked for, and what is typed is not shown; the
  // erase key takes a character back, and Ctrl-C ends the prompt at once,
  // without waiting for Enter.
  const struct {
    const char* name;
    std::string typed;
    const char* hidden;  // never on the screen
    int status;
    bool loggedIn;
  } cases[] = {
      {"a password and Enter", "secret\n", "secret", 0, true},
      {"a character taken back", "secrex\x7ft\r", "secrex", 0, true},
      {"Ctrl-C, no Enter", "xyz\x03", "xyz", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standIn.WritePackage({kSpring1});
    std::string program = standIn.Cli(), user = "seller", service = standIn.url(), package = standIn.Package().string();
    std::vector<char*> argv = {program.data(),
                               const_cast<char*>("move"),
                               const_cast<char*>("--service"),
                               service.data(),
                               const_cast<char*>("--user"),
                               user.data(),
                               package.data(),
                               nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("KESTRUM_PASSWORD=", 0) != 0) envp.push_back(*e);
    envp.push_back(nullptr);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    std::string screen;
    bool typed = false;
    for (char buf[4096];;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) break;  // a hung run fails below instead of blocking
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      screen.append(buf, static_cast<size_t>(n));
      if (!typed && screen.find("password for seller: ") != std::string::npos) {
        ASSERT_EQ(::write(master, c.typed.data(), c.typed.size()), static_cast<ssize_t>(c.typed.size()));
        typed = true;
      }
    }
    int raw = 0;
    if (::waitpid(pid, &raw, WNOHANG) == 0) ::kill(pid, SIGKILL), ::waitpid(pid, &raw, 0);
    ::close(master);
    EXPECT_TRUE(typed) << screen;
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == c.status) << screen;
    EXPECT_EQ(screen.find("logged in to") != std::string::npos, c.loggedIn) << screen;
    EXPECT_EQ(screen.find(c.hidden), std::string::npos) << "what was typed shows: " << screen;
  }
}

TEST(CliMove, FailuresBeforeTheRunLeaveThePackageAlone) {
  const std::vector<std::string> before = {kSpring1};
  RunMoveCases({
      {"wrong password", "seller", {}, before, 3, {}, {}, "用户名或密码错误。", "nope"},
      {"account suspended", "frozen", {}, before, 3, {}, {}, "帐号已被冻结，请联系客服。"},
  });

  // A loopback port nobody listens on: bound once, then released.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(fd);
  RunMoveCases({{"service unreachable",
                 "seller",
                 {},
                 before,
                 3,
                 {},
                 {},
                 "无法连接到服务器，对方拒绝了连接。详细信息：Failed to connect"}},
               "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
}

TEST(CliMove, UnreadablePackages) {
  TempDir dir;
  WriteFile(dir / "plain.csv", Utf16("just a line\r\n"));
  // A quote closed a line later: read by counting fields, "备注三" would be
  // lost and a separator and a break swapped by the save.
  const std::string shifted = Utf16(
      "编号\t宝贝名称\t宝贝描述\t价格\t备注_padding_so_the_line_is_longer_than_eighty_bytes\r\n"
      "1\t连衣裙\t\"<p>夏季新款\t99\t备注一\r\n"
      "2\t平板电脑 10.1\"\t<p>屏幕大</p>\t1299\t备注二\r\n"
      "3\t手机壳\t<p>防摔</p>\t19\t备注三\r\n");
  WriteFile(dir / "shifted.csv", shifted);
  StandIn standIn;
  struct Case {
    const char* name;
    std::string package;
    std::string errHas;
  } cases[] = {
      {"missing", (dir / "missing.csv").string(), "cannot open"},
      {"no column-name line", (dir / "plain.csv").string(), "csv文件格式不合法!"},
      {"fields shifted by a quote", (dir / "shifted.csv").string(), "数据包格式错误：第2行至第3行，字段数与列标题不符"},
  };
  for (const auto& c : cases) {
    CliProcess cli({"move", "--service", standIn.url(), "--user", "seller", "--password", "secret", c.package},
                   standIn.Cli());
    EXPECT_EQ(cli.Wait(60s), 1) << c.name;
    EXPECT_NE(cli.Err().find(c.errHas), std::string::npos) << c.name << ": " << cli.Err();
  }
  EXPECT_EQ(ReadFile(dir / "plain.csv"), Utf16("just a line\r\n"));
  EXPECT_EQ(ReadFile(dir / "shifted.csv"), shifted);
}

}  // namespace
}  // namespace kestrum::test
