/*
 * Checks, through tables of cases, how an update info text is read: values looked up by key (plain
 * or braced), the numbered list of file entries, the upgrade method, the per-file SHA-256 hashes,
 * version comparison by number and by date, and the refusal of entries whose local part climbs out
 * with "..". Each row's name or inputs is streamed after a failed expectation so the failing row
 * can be told apart. Every check is a pure call on its inputs, so the tests share no state and
 * need no setup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrader/AutoUpgrader.h"
#include "upgrader/UpdateInfo.h"

namespace kestrum::upgrader {
namespace {

using Strings = std::vector<std::string>;

TEST(UpdateInfoGrammar, PlainAndBracedValues) {
  // The braced field chooses BracedValue over Value for the row; expected is an empty string where
  // nothing should be found.
  struct Case {
    const char* name;
    std::string text;
    const char* key;
    bool braced;
    std::string expected;
  };
  // These rows show that the final two characters of the text are never read. Without a closing
  // CRLF, "#version=3.0.5" yields "3.0". In "#version=12" both digits fall in that tail, so the
  // value is empty.
  const Case cases[] = {
      {"plain", "#version=3.0.5\r\n", "#version", false, "3.0.5"},
      {"key in any case, value keeps its case", "#VerSion=AbC\r\n", "#version", false, "AbC"},
      {"first occurrence wins", "#version=1\r\n#version=2\r\n", "#version", false, "1"},
      {"a substring anywhere, free text around", "see #version=7 here\r\n", "#version", false, "7 here"},
      {"a tab ends a value", "#version=3.0\tx\r\n", "#version", false, "3.0"},
      {"missing key", "#date=01/01/2020\r\n", "#version", false, ""},
      {"empty value", "#version=\r\n", "#version", false, ""},
      {"no final line break: the last two characters are never read", "#version=3.0.5", "#version", false, "3.0"},
      {"value inside the last two characters", "#version=12", "#version", false, ""},
      {"text shorter than two characters", "#", "#version", false, ""},
      {"high bytes are not control characters", "#version=\xE9t\xE9\r\n", "#version", false, "\xE9t\xE9"},
      {"braced, several lines", "#message={Line 1\r\nLine 2}\r\n", "#message", true, "Line 1\r\nLine 2"},
      {"braced without a closing brace stops before the end", "#message={abc\r\n", "#message", true, "abc"},
      {"braced needs the brace right after =", "#message= {x}\r\n", "#message", true, ""},
      {"braced key in any case", "#MESSAGE={Hi}\r\n", "#message", true, "Hi"},
  };
  for (const auto& c : cases) {
    const UpdateInfoText info(c.text);
    // The ternary picks the lookup for each row, and the row's name is printed when the row fails.
    EXPECT_EQ(c.braced ? info.BracedValue(c.key) : info.Value(c.key), c.expected) << c.name;
  }
}

TEST(UpdateInfoGrammar, FileEntryNumbering) {
  struct Case {
    const char* name;
    std::string text;
    Strings expected;
  };
  // Builds 10,000 consecutive keys, #url1 to #url10000, to show the numbering has no limit short
  // of that size. Each expected value mirrors its key's number: F1 for #url1, and so on.
  std::string many;
  Strings manyExpected;
  for (int i = 1; i <= 10000; ++i) {
    many += "#url" + std::to_string(i) + "=F" + std::to_string(i) + "\r\n";
    manyExpected.push_back("F" + std::to_string(i));
  }
  // #url and #url0 each count as one entry ahead of the numbered keys. With both present the next
  // key is #url3; with one of them it is #url2; with neither it is #url1. The list ends at the
  // first missing or empty numbered key, while an empty #url is only skipped.
  const Case cases[] = {
      {"one entry", "#version=3.0.5\r\n#url=U\r\n", {"U"}},
      {"#url then #url2, #url3", "#url=A\r\n#url2=B\r\n#url3=C\r\n", {"A", "B", "C"}},
      {"with only #url the next key is #url2", "#url=A\r\n#url1=B\r\n", {"A"}},
      {"#url and #url0 then #url3", "#url=A\r\n#url0=B\r\n#url3=C\r\n#url4=D\r\n", {"A", "B", "C", "D"}},
      {"#url0 alone continues with #url2", "#url0=A\r\n#url2=B\r\n", {"A", "B"}},
      {"neither: numbering starts at 1", "#url1=A\r\n#url2=B\r\n", {"A", "B"}},
      {"a gap ends the list", "#url1=A\r\n#url3=C\r\n", {"A"}},
      {"an empty one ends the list", "#url1=A\r\n#url2=\r\n#url3=C\r\n", {"A"}},
      {"empty #url is skipped", "#url=\r\n#url0=B\r\n", {"B"}},
      {"key case and order do not matter", "#URL2=B\r\n#Url1=A\r\n", {"A", "B"}},
      {"#url12 is not #url1", "#url12=X\r\n#url1=A\r\n", {"A"}},
      {"local part kept with the entry", "#url=http://h/a.bin={app}a.bin\r\n", {"http://h/a.bin={app}a.bin"}},
      {"empty file", "", {}},
      {"binary", std::string("\0\x01#url\xFF=\0\0", 9), {}},
      {"10,000 entries", many, manyExpected},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateInfoText(c.text).FileEntries(), c.expected) << c.name;
}

TEST(UpdateInfoGrammar, MethodAndHashes) {
  // "2 web" reads as method 2. A value starting with "x" falls back to umSelfUpgrade, as does a
  // missing key.
  const std::pair<std::string, TauUpgradeMethod> methods[] = {
      {"", TauUpgradeMethod::umSelfUpgrade},
      {"#method=0\r\n", TauUpgradeMethod::umSelfUpgrade},
      {"#method=1\r\n", TauUpgradeMethod::umUseExternalSetup},
      {"#METHOD=2 web\r\n", TauUpgradeMethod::umRedirectToURL},
      {"#method=x1\r\n", TauUpgradeMethod::umSelfUpgrade},
  };
  for (const auto& [text, method] : methods) EXPECT_EQ(UpdateInfoText(text).Method(), method) << text;

  const std::string hash(64, 'a');
  // Entry 1 is given in upper case yet must equal the lower-case hash. Entry 2 has 63 characters
  // and entry 3 ends in the non-hex 'g', so both must come back empty.
  const UpdateInfoText info("#sha2561=" + std::string(64, 'A') + "\r\n#sha2562=" + hash.substr(1) +
                            "\r\n#sha2563=" + std::string(63, 'a') + "g\r\n");
  EXPECT_EQ(info.Sha256Of(1), hash);
  EXPECT_EQ(info.Sha256Of(2), "") << "too short";
  EXPECT_EQ(info.Sha256Of(3), "") << "not hex";
  EXPECT_EQ(info.Sha256Of(4), "") << "missing";
}

TEST(VersionComparison, ByNumber) {
  struct Case {
    const char* remote;
    const char* local;
    int expected;
  };
  const Case cases[] = {
      {"3.0.10", "3.0.4", 1},   {"3.0.4", "3.0.4.0", 0},       {"3.1", "3.0.9.9", 1},
      {"3.0.4", "3.0.5", -1},   {"3.0.4.1.9", "3.0.4.1.1", 0},  // parts after the fourth are ignored
      {"", "3.0.4", -1},                                        // an empty part is no number: byte comparison
      {"3.0.4b", "3.0.4a", 1},                                  // the string fallback
      {"3.0.10b", "3.0.4", -1},                                 // the fallback compares bytes, so "1" < "4"
      {"3.-1", "3.0", -1},                                      // -1 takes the fallback: '-' < '0'
      {"+3", "2", 1},           {"99999999999", "1", 1},        // out of range: the fallback
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareVersionNumbers(c.remote, c.local), c.expected) << c.remote << " vs " << c.local;
}

TEST(VersionComparison, ByDateWithTodayForABadDate) {
  // A fixed today makes the rows with unreadable dates deterministic. A bad remote date becomes
  // 12/12/2026, which is newer than 05/10/2013. A remote date of 12/12/2026 against an empty local
  // date compares today with today, so it is not newer.
  const CivilDate today{2026, 12, 12};
  struct Case {
    const char* remote;
    const char* local;
    bool newer;
  };
  const Case cases[] = {
      {"12/31/2013", "05/10/2013", true},  {"05/10/2013", "05/10/2013", false},
      {"05/09/2013", "05/10/2013", false}, {"bad", "05/10/2013", true},       // today
      {"02/30/2020", "05/10/2013", true},                                     // no such day: today
      {"02/29/2020", "03/01/2020", false},                                    // a leap day is a date
      {"12/13/2026", "bad", true},                                            // a bad local date is today too
      {"12/12/2026", "", false},           {"1/2/2030", "05/10/2013", true},  // one digit is enough
  };
  for (const auto& c : cases) {
    const UpdateInfoText info(std::string("#date=") + c.remote + "\r\n");
    EXPECT_EQ(IsNewerRelease(info, TauAutoUpgraderVersionControl::byDate, "", c.local, today), c.newer)
        << c.remote << " vs " << c.local;
  }
  // Month comes first, and month and day are padded to two digits.
  EXPECT_EQ(FormatVersionDate({2013, 5, 10}), "05/10/2013");
}

TEST(FileEntries, ClimbingOutWithDotDotIsRefused) {
  // In the local part, after the second '=', a ".." is refused only as a whole component, with
  // either slash as separator; "..x" is an ordinary name. Without a local part, the URL's last
  // segment is the landing name, so ".." there and an empty last segment are refused.
  const std::pair<const char*, bool> cases[] = {
      {"http://h/a/../b.bin", false},  // the URL part is the server's business
      {"http://h/a.bin={app}sub/a.bin", false},
      {"http://h/a.bin=..", true},
      {"http://h/a.bin={app}../../etc/x", true},
      {"http://h/a.bin=sub\\..\\x", true},
      {"http://h/a.bin=sub/..x/y", false},
      {"http://h/a.bin=%temp%../x", true},
      {"http://h/setup/Data.dll", false},  // lands beside the program as Data.dll
      {"http://h/..", true},
      {"http://h/", true},  // no name to land under
  };
  for (const auto& [entry, refused] : cases) EXPECT_EQ(ClimbsOut(entry), refused) << entry;
}

}  // namespace
}  // namespace kestrum::upgrader
