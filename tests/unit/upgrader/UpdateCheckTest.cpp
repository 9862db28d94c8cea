/*
 * Tests release signature checking with VerifyMinisign, the SHA-256 helpers, and TauAutoUpgrader's
 * update check against a LoopbackServer that serves an info file and its .minisig. SignatureTest
 * makes a fresh minisign key and signs text with it; UpdateCheckTest builds on that by creating
 * the upgrader on a LoopDispatcher thread, turning each event into a string in `events` and
 * routing message boxes to a RecordingBox. Every access to the upgrader goes through ui.RunAndWait
 * or ui.Post, and servers tell signature requests from info requests by ".minisig " in the request
 * line.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "moving/LoopbackServer.h"
#include "platform/LoopDispatcher.h"
#include "upgrader/AutoUpgrader.h"
#include "upgrader/ReleaseSignature.h"
#include "upgrader/ReleaseSigning.h"

namespace kestrum::upgrader {
namespace {

using test::Answer;
using test::HttpReply;
using test::LoopbackServer;
using Strings = std::vector<std::string>;

constexpr char kRelease[] = "#version=3.0.5\r\n#url=http://h/new.bin\r\n#message={Line 1\r\nLine 2}\r\n#method=0\r\n";

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without minisign no key can be made, so the test skips before checking the key.
    if (!test::SigningKey::Available()) GTEST_SKIP() << "minisign is not installed";
    ASSERT_TRUE(key.ok());
  }
  // The signature minisign makes for `text`.
  std::string SignatureOf(const std::string& text, const std::string& comment = "release", bool legacy = false) {
    // Each call reuses the same file name, so the returned signature is read right after signing,
    // before a later call overwrites it.
    const auto file = dir / "info.inf";
    test::WriteFile(file, text);
    EXPECT_TRUE(key.Sign(file, comment, legacy));
    return test::ReadFile(dir / "info.inf.minisig");
  }

  test::TempDir dir;
  test::SigningKey key;
};

TEST_F(SignatureTest, VerifiesAsMinisignDoes) {
  const std::string text = kRelease;
  const std::string good = SignatureOf(text);
  const std::string legacy = SignatureOf(text, "release", true);
  test::SigningKey other;
  ASSERT_TRUE(other.ok());

  std::string otherComment = good;
  // 24 is the length of "trusted comment: release" (17 + 7); only its last letter changes, so the
  // signature no longer covers the comment.
  otherComment.replace(otherComment.find("trusted comment: release"), 24, "trusted comment: releasf");
  std::string flipped = good;
  // line2 is the start of the second line, the base64 signature; flipping its 21st character
  // between 'A' and 'B' always changes it.
  const size_t line2 = flipped.find('\n') + 1;
  flipped[line2 + 20] = flipped[line2 + 20] == 'A' ? 'B' : 'A';

  struct Case {
    const char* name;
    std::string data, signature, publicKey;
    bool ok;
  };
  const std::string pub = key.PublicKey();
  // Dropping the first line leaves only the base64 key line, which must still be accepted.
  const std::string pubLine = pub.substr(pub.find('\n') + 1);
  const Case cases[] = {
      {"good (prehashed)", text, good, pub, true},
      {"good (whole file)", text, legacy, pub, true},
      {"the key's base64 line alone", text, good, pubLine, true},
      {"CRLF line ends in the signature file", text,
       [&] {
         // Turns every '\n' into "\r\n", so the verifier has to accept Windows line ends.
         std::string s;
         for (char c : good) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return s;
       }(),
       pub, true},
      {"file changed by one byte", text + "x", good, pub, false},
      {"trusted comment changed", text, otherComment, pub, false},
      {"signature bytes changed", text, flipped, pub, false},
      {"another key", text, good, other.PublicKey(), false},
      {"no signature", text, "", pub, false},
      {"garbage signature", text, "untrusted comment: x\n!!!\ntrusted comment: y\n???\n", pub, false},
      {"no public key", text, good, "", false},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(VerifyMinisign(c.data, c.signature, c.publicKey, &why), c.ok) << c.name << ": " << why;
    // Every refusal must come with a reason.
    if (!c.ok) {
      EXPECT_FALSE(why.empty()) << c.name;
    }
  }
}

TEST(ReleaseHashes, Sha256) {
  // Digest of "abc"; hashing a file with the same bytes must give the same hex string, and a
  // missing file gives an empty string.
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  test::TempDir dir;
  test::WriteFile(dir / "f", "abc");
  EXPECT_EQ(Sha256HexOfFile((dir / "f").string()), Sha256Hex("abc"));
  EXPECT_EQ(Sha256HexOfFile((dir / "missing").string()), "");
}

// A message box that answers from a script and records what it showed.
class RecordingBox : public UpgraderMessageBox {
 public:
  // The scripted answer is returned only when all yes/no bits are set; any other box gets idOK.
  int Show(const std::string&, const std::string& text, unsigned flags) override {
    shown.push_back(text);
    return (flags & mbYesNo) == mbYesNo ? answer : idOK;
  }
  Strings shown;
  // Declining is the default, so an unscripted question never starts an upgrade.
  int answer = idNo;
};

// The check against a loopback server publishing `info` and its signature.
class UpdateCheckTest : public SignatureTest {
 protected:
  void SetUp() override {
    SignatureTest::SetUp();
    // GTEST_SKIP in the base SetUp only leaves that function, so this check stops the fixture from
    // building an upgrader without a key.
    if (IsSkipped()) return;
    // The upgrader is created on the UI thread and TearDown destroys it there too.
    ui.RunAndWait([&] {
      upgrader = std::make_unique<TauAutoUpgrader>(ui);
      upgrader->VersionNumber = "3.0.4";
      // Comparing by number makes 3.0.5 newer than 3.0.4.
      upgrader->VersionControl = TauAutoUpgraderVersionControl::byNumber;
      upgrader->PublicKey = key.PublicKey();
      upgrader->MessageBox = &box;
      // note returns a handler that records just its own name, for the events that carry nothing
      // else worth checking.
      auto note = [this](const char* name) { return [this, name](TauAutoUpgrader&) { events.push_back(name); }; };
      upgrader->OnNoUpdateAvailable = note("NoUpdateAvailable");
      upgrader->OnNoInfoFile = note("NoInfoFile");
      upgrader->OnConnLost = note("ConnLost");
      upgrader->OnLaterUpgrade = note("LaterUpgrade");
      upgrader->OnStartUpgrade = note("StartUpgrade");
      upgrader->OnHostUnreachable = [this](TauAutoUpgrader&, const std::string&, const std::string& host) {
        events.push_back("HostUnreachable " + host);
      };
      upgrader->OnBadSignature = [this](TauAutoUpgrader&, const std::string&) { events.push_back("BadSignature"); };
      upgrader->OnBeginUpgrade = [this](TauAutoUpgrader&, const std::string& msg, TauUpgradeMethod method,
                                        const Strings& files, bool&) {
        events.push_back("BeginUpgrade " + msg + " " + std::to_string(static_cast<int>(method)) + " " +
                         std::to_string(files.size()));
      };
    });
  }
  void TearDown() override {
    ui.RunAndWait([&] { upgrader.reset(); });
  }

  // Serves `info` (nullptr: 404) and a signature made by `signature`.
  static Answer Serve(const test::RecordedRequest& r, const std::string& info, const std::string& signature) {
    // The trailing space matches the end of the path in "GET ....minisig HTTP/1.1", so the info
    // URL (ending .inf) never matches.
    const bool sig = r.RequestLine().find(".minisig ") != std::string::npos;
    const std::string& body = sig ? signature : info;
    // The body "404" stands for a missing file, for either the info file or its signature.
    if (body == "404") return {HttpReply(404, "Not Found", "")};
    return {HttpReply(200, "OK", body)};
  }

  // Sets the URL and runs CheckForUpdate on the UI thread; its result is true only when a check
  // ends in an update.
  bool Check(const std::string& url, bool wait) {
    bool result = false;
    ui.RunAndWait([&] {
      upgrader->InfoFileURL = url;
      result = upgrader->CheckForUpdate(wait);
    });
    return result;
  }

  platform::LoopDispatcher ui;
  std::unique_ptr<TauAutoUpgrader> upgrader;
  RecordingBox box;
  Strings events;
};

// A waiting check never asks, but its end is shown as that of any other.
TEST_F(UpdateCheckTest, WaitingCheckEndsInItsOutcome) {
  // English texts, so Message(24) and Message(25) match what the box shows.
  SelectLanguage(TauAutoUpgraderLanguage::wlEnglish);
  ui.RunAndWait([&] {
    upgrader->ShowMessages =
        mAskUpgrade | mConnLost | mHostUnreachable | mLostFile | mNoInfoFile | mNoUpdateAvailable | mPasswordRequest;
  });
  std::string many = "#version=9\r\n";
  // 10000 url entries and no message; the expected event "BeginUpgrade  0 10000" has two spaces
  // because the message is empty.
  for (int i = 1; i <= 10000; ++i) many += "#url" + std::to_string(i) + "=http://h/f" + std::to_string(i) + "\r\n";
  struct Case {
    const char* name;
    std::string info;
    // "": the signature of `info`; otherwise served as it stands.
    std::string signature;
    CheckOutcome outcome;
    size_t files;
    Strings events;
    Strings shown;  // a part of each box shown, in order
  };
  // Each case serves `info` and its signature, then checks the outcome, the count of parsed files,
  // the events in order and a part of each box text.
  const Case cases[] = {
      {"newer release", kRelease, "", CheckOutcome::Update, 1, {"BeginUpgrade Line 1\r\nLine 2 0 1"}, {}},
      {"same version",
       "#version=3.0.4\r\n#url=U\r\n",
       "",
       CheckOutcome::NoUpdate,
       1,
       {"NoUpdateAvailable"},
       {Message(24)}},
      {"newer without files",
       "#version=3.0.5\r\n",
       "",
       CheckOutcome::NoUpdate,
       0,
       {"NoUpdateAvailable"},
       {Message(24)}},
      {"an entry climbs out",
       "#version=3.0.5\r\n#url=http://h/a=a\r\n#url2=http://h/x=%temp%../x\r\n",
       "",
       CheckOutcome::RefusedEntry,
       2,
       {},
       {"%temp%../x"}},
      {"empty info file", "", "", CheckOutcome::NoUpdate, 0, {"NoUpdateAvailable"}, {Message(24)}},
      {"binary info file",
       std::string("\0\xFF\x01#version=\x02\0", 13),
       "",
       CheckOutcome::NoUpdate,
       0,
       {"NoUpdateAvailable"},
       {Message(24)}},
      {"10,000 entries", many, "", CheckOutcome::Update, 10000, {"BeginUpgrade  0 10000"}, {}},
      {"no info file", "404", "", CheckOutcome::NoInfoFile, 0, {"NoInfoFile"}, {Message(25)}},
      {"no signature", kRelease, "404", CheckOutcome::BadSignature, 0, {"BadSignature"}, {"not signed by the maker"}},
      {"signature of another file",
       kRelease,
       SignatureOf("#version=3.0.5\r\n"),
       CheckOutcome::BadSignature,
       0,
       {"BadSignature"},
       {"not signed by the maker"}},
      {"info file over the size limit",
       std::string(2u << 20, '#'),
       "",
       CheckOutcome::NoInfoFile,
       0,
       {"NoInfoFile"},
       {Message(25)}},
  };
  for (const auto& c : cases) {
    // An empty signature means "sign this info", except for the 404 case, where nothing is signed
    // and an empty signature body is served.
    const std::string signature = c.signature.empty() && c.info != "404" ? SignatureOf(c.info) : c.signature;
    // A new server per case, so no case sees another's answers.
    LoopbackServer server([&](const test::RecordedRequest& r) { return Serve(r, c.info, signature); });
    events.clear();
    box.shown.clear();
    // CheckForUpdate returns true only for CheckOutcome::Update.
    EXPECT_EQ(Check(server.BaseUrl() + "/update/updateinfo.inf", true), c.outcome == CheckOutcome::Update) << c.name;
    ui.RunAndWait([&] {
      EXPECT_EQ(upgrader->Outcome(), c.outcome) << c.name;
      EXPECT_EQ(upgrader->Files().size(), c.files) << c.name;
    });
    EXPECT_EQ(events, c.events) << c.name;
    // ASSERT stops the case before the loop below indexes past box.shown.
    ASSERT_EQ(box.shown.size(), c.shown.size()) << c.name << ": " << ::testing::PrintToString(box.shown);
    for (size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_NE(box.shown[i].find(c.shown[i]), std::string::npos) << c.name << ": " << box.shown[i];
  }
}

// Events are not cleared between the four checks, so the final comparison also fixes their order.
TEST_F(UpdateCheckTest, TransferFailures) {
  {
    LoopbackServer server([](const test::RecordedRequest&) {
      // Announces 1000 bytes but sends 10 and closes: a lost connection.
      return Answer{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n#version=3"};
    });
    Check(server.BaseUrl() + "/u.inf", true);
  }
  {
    // 100 MB announced: refused from the header, never read.
    LoopbackServer server([](const test::RecordedRequest&) {
      return Answer{"HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n#version=3", Answer::Then::Hang};
    });
    Check(server.BaseUrl() + "/u.inf", true);
  }
  {
    // No length given: the body is cut off once it passes the limit.
    LoopbackServer server([](const test::RecordedRequest&) {
      // 3u << 20 is 3 MiB with no Content-Length, ended only by closing.
      return Answer{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(3u << 20, 'x')};
    });
    Check(server.BaseUrl() + "/u.inf", true);
  }
  int port;
  {
    // The server is destroyed at the end of the block, so its port has no listener when the check
    // runs.
    LoopbackServer closed;
    port = closed.Port();
  }
  Check("http://127.0.0.1:" + std::to_string(port) + "/u.inf", true);
  EXPECT_EQ(events, (Strings{"ConnLost", "NoInfoFile", "NoInfoFile", "HostUnreachable 127.0.0.1"}));
}

// Each way a check can fail is told as itself, never as a bad signature.
TEST_F(UpdateCheckTest, EachCauseIsToldAsItself) {
  // Announces a chunk of 0x40 = 64 bytes but sends only the 10 bytes of "#version=3", hence "cut
  // after 10 bytes".
  const std::string chunkedCut = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n#version=3";
  const std::string signature = SignatureOf(kRelease);
  // Each case pairs an answer for the info file with one for the signature, and expects an outcome
  // plus a part of FailureText.
  const struct {
    const char* name;
    Answer info;
    Answer sig;  // empty bytes: the release's own signature
    CheckOutcome outcome;
    const char* failure;
  } cases[] = {
      {"info file cut without a length", {chunkedCut}, {}, CheckOutcome::ConnectionLost, "cut after 10 bytes"},
      {"signature cut without a length",
       {HttpReply(200, "OK", kRelease)},
       {chunkedCut},
       CheckOutcome::ConnectionLost,
       "cut after"},
      {"info file stalls after its headers",
       {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n#ver", Answer::Then::Hang},
       {},
       CheckOutcome::ConnectionLost,
       "stalled"},
      {"signature server says nothing",
       {HttpReply(200, "OK", kRelease)},
       {"", Answer::Then::Hang},
       CheckOutcome::ConnectionLost,
       "stalled"},
      {"info file trickles a byte at a time",
       {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n#ver", Answer::Then::Drip},
       {},
       CheckOutcome::ConnectionLost,
       "sent less than 1024 bytes in 1 seconds"},
      {"info file comes fast enough but never ends",
       {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n#version=3.0.5\r\n" + std::string(3000, '#'),
        Answer::Then::Drip},
       {},
       CheckOutcome::ConnectionLost,
       "did not arrive within 2 seconds"},
      // Reached, but no answer that can be read: the server's fault, not an unreachable host.
      {"a redirect loop",
       {"HTTP/1.1 302 Found\r\nLocation: /u.inf\r\nContent-Length: 0\r\n\r\n"},
       {},
       CheckOutcome::NoInfoFile,
       "answer could not be used"},
      {"a redirect to a file",
       {"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"},
       {},
       CheckOutcome::NoInfoFile,
       "answer could not be used"},
      {"a length that is no number",
       {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n#version=3.0.5\r\n"},
       {},
       CheckOutcome::NoInfoFile,
       "answer could not be used"},
      {"a flood of headers",
       {"HTTP/1.1 200 OK\r\n" + std::string(2000, 'X').append(": y\r\n") +
        [] {
          std::string flood;
          for (int k = 0; k < 400; ++k)
            flood += "X-Flood-" + std::to_string(k) + ": " + std::string(1000, 'z') + "\r\n";
          return flood;
        }() +
        "Content-Length: 0\r\n\r\n"},
       {},
       CheckOutcome::NoInfoFile,
       "answer could not be used"},
      {"signature missing",
       {HttpReply(200, "OK", kRelease)},
       {HttpReply(404, "Not Found", "")},
       CheckOutcome::BadSignature,
       "no signature"},
  };
  ui.RunAndWait([&] {
    // Short limits keep the stall, slow-speed and overall timeouts near one or two seconds per
    // case.
    upgrader->StallSeconds = 1;
    upgrader->LowSpeedSeconds = 1;
    upgrader->MaxInfoSeconds = 2;
  });
  for (const auto& c : cases) {
    // The overall limit alone: the trickle of its case stays above the speed limit.
    const bool overall = std::string(c.name).find("never ends") != std::string::npos;
    // 1024 bytes per second is the limit the trickle case expects in its failure text.
    ui.RunAndWait([&] { upgrader->LowSpeedBytes = overall ? 10 : 1024; });
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const test::RecordedRequest& r) {
      if (r.RequestLine().find(".minisig ") == std::string::npos) return c.info;
      // A default Answer (empty bytes, then Close) means "serve the real signature"; an empty
      // answer that hangs, as in the silent-server case, is sent as it stands.
      return c.sig.bytes.empty() && c.sig.then == Answer::Then::Close ? Answer{HttpReply(200, "OK", signature)} : c.sig;
    });
    // Every case ends without an update.
    EXPECT_FALSE(Check(server.BaseUrl() + "/u.inf", true));
    ui.RunAndWait([&] {
      EXPECT_EQ(upgrader->Outcome(), c.outcome);
      EXPECT_NE(upgrader->FailureText().find(c.failure), std::string::npos) << upgrader->FailureText();
    });
  }
}

// Closing the program while the signature is fetched is a stop, not a refusal.
TEST_F(UpdateCheckTest, AStopDuringTheSignatureSaysNothing) {
  std::atomic<bool> asked{false};
  // The info file is served at once; the signature request never gets an answer.
  LoopbackServer server([&](const test::RecordedRequest& r) {
    if (r.RequestLine().find(".minisig ") == std::string::npos) return Answer{HttpReply(200, "OK", kRelease)};
    asked = true;
    return Answer{"", Answer::Then::Hang};
  });
  // A check without waiting returns at once, and the loop below waits until the signature has been
  // asked for.
  Check(server.BaseUrl() + "/u.inf", false);
  while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Destroying the upgrader mid-fetch must raise no event and show no box.
  ui.RunAndWait([&] { upgrader.reset(); });
  EXPECT_EQ(box.shown, Strings{});
  EXPECT_EQ(events, Strings{});
}

// The seller stops a check that waits on a server saying nothing: it ends
// at once as stopped, and nothing is said about the release.
TEST_F(UpdateCheckTest, ASellerStopsAWaitingCheck) {
  const std::string signature = SignatureOf(kRelease);
  const struct {
    const char* name;
    bool infoHangs;  // else the signature's server says nothing
  } cases[] = {{"while the info file is fetched", true}, {"while the signature is fetched", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> hanging{false};
    LoopbackServer server([&](const test::RecordedRequest& r) {
      const bool sig = r.RequestLine().find(".minisig ") != std::string::npos;
      // With infoHangs the info request (not a signature) hangs; otherwise the signature request
      // does.
      if (sig != c.infoHangs) {
        hanging = true;
        return Answer{"", Answer::Then::Hang};
      }
      return Answer{HttpReply(200, "OK", sig ? signature : std::string(kRelease))};
    });
    events.clear();
    box.shown.clear();
    std::atomic<bool> returned{false};
    // The seller waits until a request hangs, or until Check has returned so the thread cannot
    // wait forever, then queues StopCheck on the UI thread; the waiting Check is expected to end
    // with Stopped.
    std::thread seller([&] {
      while (!hanging && !returned) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ui.Post([&] { upgrader->StopCheck(); });
    });
    EXPECT_FALSE(Check(server.BaseUrl() + "/u.inf", true));
    returned = true;
    seller.join();
    EXPECT_TRUE(hanging);
    ui.RunAndWait([&] { EXPECT_EQ(upgrader->Outcome(), CheckOutcome::Stopped); });
    EXPECT_EQ(events, Strings{});
    EXPECT_EQ(box.shown, Strings{});
  }
}

TEST_F(UpdateCheckTest, CheckWithoutWaitingAsksAndFollowsTheAnswer) {
  const std::string signature = SignatureOf(kRelease);
  LoopbackServer server([&](const test::RecordedRequest& r) { return Serve(r, kRelease, signature); });
  LoopbackServer missing([](const test::RecordedRequest&) { return Answer{HttpReply(404, "Not Found", "")}; });
  // Each run clears the records, starts a check without waiting (which returns false), then runs
  // the UI loop until an outcome is set and no check is running.
  auto run = [&](const std::string& url) {
    events.clear();
    box.shown.clear();
    EXPECT_FALSE(Check(url, false));
    // The outcome arrives later on the UI thread.
    ui.RunAndWait([&] {
      ui.RunUntil([&] { return upgrader->Outcome() != CheckOutcome::NotChecked && !upgrader->Started(); },
                  std::chrono::milliseconds(0));
    });
    // The question is asked by a call queued behind the outcome.
    ui.RunAndWait([] {});
  };
  const std::string url = server.BaseUrl() + "/update/updateinfo.inf";

  // Declining records LaterUpgrade after BeginUpgrade and shows the release message as the
  // question.
  box.answer = idNo;
  run(url);
  EXPECT_EQ(events, (Strings{"BeginUpgrade Line 1\r\nLine 2 0 1", "LaterUpgrade"}));
  EXPECT_EQ(box.shown, Strings{"Line 1\r\nLine 2"});

  // Accepting records StartUpgrade instead.
  box.answer = idYes;
  run(url);
  EXPECT_EQ(events, (Strings{"BeginUpgrade Line 1\r\nLine 2 0 1", "StartUpgrade"}));

  // A 404 shows nothing with the default messages, message 25 when asked for.
  run(missing.BaseUrl() + "/u.inf");
  EXPECT_EQ(box.shown, Strings{});
  // Adding mNoInfoFile makes a 404 show Message(25).
  upgrader->ShowMessages |= mNoInfoFile;
  run(missing.BaseUrl() + "/u.inf");
  EXPECT_EQ(box.shown, Strings{Message(25)});
}

TEST_F(UpdateCheckTest, DownloadedFilesAreCheckedAgainstTheSignedHashes) {
  // The sha256 key with index 1 pairs with the first url entry, hashed over "new program".
  const std::string info = std::string(kRelease) + "#sha2561=" + Sha256Hex("new program") + "\r\n";
  const std::string signature = SignatureOf(info);
  LoopbackServer server([&](const test::RecordedRequest& r) { return Serve(r, info, signature); });
  ASSERT_TRUE(Check(server.BaseUrl() + "/u.inf", true));
  test::WriteFile(dir / "good", "new program");
  test::WriteFile(dir / "bad", "new programme");
  ui.RunAndWait([&] {
    // Index 1 matches only the exact bytes; a one-byte change, an entry without a hash and a
    // missing file all fail.
    EXPECT_TRUE(upgrader->FileHashMatches(1, (dir / "good").string()));
    EXPECT_FALSE(upgrader->FileHashMatches(1, (dir / "bad").string())) << "tampered file";
    EXPECT_FALSE(upgrader->FileHashMatches(2, (dir / "good").string())) << "an entry without a hash";
    EXPECT_FALSE(upgrader->FileHashMatches(1, (dir / "missing").string()));
  });
}

TEST(AutoUpgraderSettings, Defaults) {
  platform::LoopDispatcher ui;
  ui.RunAndWait([&] {
    // Built on the UI thread like in the fixture, so the defaults are read where the upgrader
    // lives.
    TauAutoUpgrader u(ui);
    EXPECT_FALSE(u.AutoCheck());
    EXPECT_EQ(u.AutoCheckDelay, 10000);
    EXPECT_EQ(u.InfoFileURL, "http://");
    EXPECT_EQ(u.RestartParams(), "/afterupgrade");
    EXPECT_EQ(u.VersionControl, TauAutoUpgraderVersionControl::byDate);
    EXPECT_EQ(u.VersionDate, FormatVersionDate(Today()));
    EXPECT_EQ(u.ShowMessages, mAskUpgrade | mConnLost | mLostFile | mPasswordRequest);
    EXPECT_EQ(u.MiscFilesUpgrade, TauMiscFilesUpgradeBehavior::mfuAlwaysDownload);
    EXPECT_EQ(u.PublicKey, BuiltInPublicKey());
    EXPECT_EQ(u.OutputFileAttributes.Complete(), atrArchive | atrHidden | atrTemporary);
    // An empty restart parameter is stored as a single space.
    u.SetRestartParams("");
    EXPECT_EQ(u.RestartParams(), " ");
    // OnAfterRestart is raised only when AfterLoad gets exactly the restart parameter; another
    // argument or none raises nothing, so the count is 1.
    int raised = 0;
    u.OnAfterRestart = [&](TauAutoUpgrader&) { ++raised; };
    u.SetRestartParams("/afterupgrade");
    u.AfterLoad({"/afterupgrade"});
    u.AfterLoad({"/other"});
    u.AfterLoad({});
    EXPECT_EQ(raised, 1);
  });
}

}  // namespace
}  // namespace kestrum::upgrader
