// Reading the photo service's replies: the text of a body, the error element,
// the login reply, the analysis list and the new address of a transfer.

#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "moving/ServiceReplies.h"

namespace kestrum {
namespace {

using test::G;

// The declaration ReadReplyText strips; the garbage run below puts it in front of the login reply,
// so every cut also passes through that stripping.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Each raw body goes through ReadReplyText and is compared byte for byte. Only this exact kDecl
// form is a cut point: everything up to and including its first copy is dropped, while later
// copies and declarations written differently stay. Any UTF-8 fault gives an empty result, not the
// part decoded so far: a sequence cut at the end, or GBK bytes handed in as UTF-8. A character GBK
// lacks comes out as the four bytes shown instead of being lost.
TEST(ReadReplyText, DecodesUtf8AndDropsEverythingUpToTheDeclaration) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"plain", "<r>a</r>", "<r>a</r>"},
      {"empty", "", ""},
      {"declaration first", kDecl + "<r/>", "<r/>"},
      {"up to the first declaration only", "junk" + kDecl + "<r/>" + kDecl, "<r/>" + kDecl},
      {"another declaration is kept", "<?xml version='1.0'?><r/>", "<?xml version='1.0'?><r/>"},
      {"Chinese becomes GBK", "<r>空间</r>", G("<r>空间</r>")},
      {"characters GBK lacks are kept", "<r>\xF0\x9F\x98\x80</r>", "<r>\x94\x39\xFC\x36</r>"},
      {"invalid UTF-8 gives nothing", "<r>\xFF</r>", ""},
      {"GBK bytes are not UTF-8", G("<r>空间</r>"), ""},
      {"truncated UTF-8 sequence", "<r>\xE4\xB8", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadReplyText(c.body), c.text);
  }
}

// ParseErrorReply takes the first element named exactly error, with its letter case, below the
// document element in document order, and reads its first two child nodes as code, then message.
// Code "000" with the whole text as message is the fallback. It is used when there is no readable
// document element, or when those two nodes are not a non-empty code followed by a message; a
// whitespace text node counts as a node. An empty code and message mean no error element was
// reached, which also happens when the markup breaks before one.
TEST(ParseErrorReply, ReadsTheFirstErrorElementByPosition) {
  struct Case {
    const char* what;
    std::string text;
    std::string code;
    std::string message;  // "*" for the whole text
  };
  // Reading stops once the error element is read, so a fault after it is harmless and a message
  // cut short keeps the part read, while a code cut short gives the fallback. Entities declared in
  // a DOCTYPE, external or internal, are never expanded: their reference stays as literal text.
  const std::vector<Case> cases = {
      {"empty reply", "", "000", "*"},
      {"plain text", "Service Unavailable", "000", "*"},
      {"text in front of the document", "oops <r><error><c>1</c><m>m</m></error></r>", "000", "*"},
      {"no document element", "<!-- only a comment -->", "000", "*"},
      {"no error element", "<r><image>http://x/a.jpg</image></r>", "", ""},
      {"stop code", "<r><error><c>30010</c><m>session expired</m></error></r>", "30010", "session expired"},
      {"document element itself named error", "<error><c>30010</c><m>m</m></error>", "", ""},
      {"whitespace before the first child", "<r><error>\n  <c>30010</c><m>m</m></error></r>", "000", "*"},
      {"whitespace between the children", "<r><error><c>30010</c> <m>m</m></error></r>", "000", "*"},
      {"message missing", "<r><error><c>30010</c></error></r>", "000", "*"},
      {"empty error element", "<r><error/></r>", "000", "*"},
      {"empty code element", "<r><error><c/><m>m</m></error></r>", "000", "*"},
      {"code nested one level deeper", "<r><error><c><b>1</b></c><m>m</m></error></r>", "000", "*"},
      {"error deep inside", "<r><a><b><error><c>42</c><m>deep</m></error></b></a></r>", "42", "deep"},
      {"first of two errors", "<r><error><c>1</c><m>one</m></error><error><c>2</c><m>two</m></error></r>", "1", "one"},
      {"letter case counts", "<r><Error><c>1</c><m>m</m></Error></r>", "", ""},
      {"entities resolved", "<r><error><c>7</c><m>a &amp; b &lt;c&gt; &#x4E2D;</m></error></r>", "7",
       G("a & b <c> 中")},
      {"CDATA", "<r><error><c>7</c><m><![CDATA[<b>x</b>]]></m></error></r>", "7", "<b>x</b>"},
      {"GBK message", G("<r><error><c>30019</c><m>相册空间已满</m></error></r>"), "30019", G("相册空间已满")},
      {"broken after the error", "<r><error><c>30019</c><m>full</m></error><oops", "30019", "full"},
      {"broken before the error", "<r><x></y><error><c>1</c><m>m</m></error></r>", "", ""},
      {"cut off inside the message: the part read stays", "<r><error><c>30019</c><m>fu", "30019", "fu"},
      {"cut off inside the code", "<r><error><c>300", "000", "*"},
      {"entity of a DOCTYPE is never expanded",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r><error><c>&x;</c><m>m</m></error></r>", "&x;", "m"},
      {"internal entities are not expanded either",
       "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><r><error><c>&b;</c><m>m</m></error></"
       "r>",
       "&b;", "m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ErrorObject e = ParseErrorReply(c.text);
    EXPECT_EQ(e.code, c.code);
    // The "*" marker turns into c.text here, so every fallback row checks that the whole reply,
    // unchanged, becomes the message.
    EXPECT_EQ(e.message, c.message == "*" ? c.text : c.message);
  }
}

TEST(ParseErrorReply, StopCodes) {
  // A code must match exactly: the prefix "3001", a trailing space, the fallback "000", an empty
  // code and "10060" are all refused.
  for (const char* code : {"30010", "30019", "50120"}) EXPECT_TRUE(IsStopCode(code)) << code;
  for (const char* code : {"", "000", "10060", "3001", "30010 "}) EXPECT_FALSE(IsStopCode(code)) << code;
}

// ParseLoginReply reads by position, not by name: the document element's first child is the
// session, the second a list of albums each holding a name then an id, the third the replacement
// address. A cut or non-XML reply stores nothing. Otherwise the parts are stored in order and a
// fault stops there: the session, then the album list, which replaces the earlier one only as a
// whole, then a non-empty replacement. ok is true only when all three were read.
TEST(ParseLoginReply, FillsSessionAlbumsAndReplacementKeepingWhatWasStoredBeforeAFault) {
  const std::string albums = G("<albums><a><n>相册一</n><i>11</i></a><a><n>B</n><i>12</i></a></albums>");
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    std::string session;
    std::vector<std::string> albumIds;  // the album list afterwards; an earlier login left "7"
    std::string replacement;
  };
  const std::vector<Case> cases = {
      {"complete",
       "<r><s>SID</s>" + albums + "<u>http://x/gone.jpg</u></r>",
       true,
       "SID",
       {"11", "12"},
       "http://x/gone.jpg"},
      {"no albums", "<r><s>SID</s><albums/><u>R</u></r>", true, "SID", {}, "R"},
      {"element names are free", "<x><y>SID</y><z><w><p>n</p><q>9</q></w></z><v>R</v></x>", true, "SID", {"9"}, "R"},
      {"replacement missing", "<r><s>SID</s>" + albums + "</r>", false, "SID", {"11", "12"}, "old"},
      {"empty replacement element", "<r><s>SID</s>" + albums + "<u/></r>", false, "SID", {"11", "12"}, "old"},
      {"second album lacks its id",
       "<r><s>SID</s><albums><a><n>A</n><i>11</i></a><a><n>B</n></a></albums><u>R</u></r>",
       false,
       "SID",
       {"7"},
       "old"},
      {"whitespace in the album list is an album without children",
       "<r><s>SID</s><albums>\n<a><n>A</n><i>11</i></a></albums><u>R</u></r>",
       false,
       "SID",
       {"7"},
       "old"},
      {"album list missing", "<r><s>SID</s></r>", false, "SID", {"7"}, "old"},
      {"session missing", "<r/>", false, "old", {"7"}, "old"},
      {"whitespace before the session", "<r> <s>SID</s>" + albums + "<u>R</u></r>", false, "old", {"7"}, "old"},
      {"not XML", "Bad Gateway", false, "old", {"7"}, "old"},
      // Half a replacement address is no login: nothing of it is stored.
      {"cut off inside the replacement", "<r><s>SID</s>" + albums + "<u>R", false, "old", {"7"}, "old"},
      {"an HTML page", "<html><head><title>Portal</title></head></html>", false, "old", {"7"}, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an "old" session and replacement and one earlier album "7", so the
    // expectations show exactly which parts this parse overwrote.
    RunTables tables;
    tables.sessionId = "old";
    tables.replaceImageUrl = "old";
    tables.websiteList.push_back({"7", "earlier", "0"});

    const ReplyRead read = ParseLoginReply(c.text, tables);
    EXPECT_EQ(read.ok, c.ok);
    EXPECT_EQ(read.message.empty(), c.ok) << read.message;
    EXPECT_EQ(tables.sessionId, c.session);
    EXPECT_EQ(tables.replaceImageUrl, c.replacement);
    std::vector<std::string> ids;
    for (const websiteStru& site : tables.websiteList) {
      ids.push_back(site.siteId);
      // Every album left in the list, read or kept from before, carries the flag "0".
      EXPECT_EQ(site.siteFlag, "0");
    }
    EXPECT_EQ(ids, c.albumIds);
  }
}

// Names are stored as the reply's GBK bytes unchanged; the list element is named "l" here, which
// again plays no part.
TEST(ParseLoginReply, KeepsAlbumNamesInGbk) {
  RunTables tables;
  ASSERT_TRUE(ParseLoginReply(G("<r><s>S</s><l><a><n>相册一</n><i>11</i></a></l><u>R</u></r>"), tables).ok);
  ASSERT_EQ(tables.websiteList.size(), 1u);
  EXPECT_EQ(tables.websiteList[0].siteName, G("相册一"));
}

// The analysis takes every "image" element, a transfer the first one only.
TEST(ImageElements, AnalysisListAndNewAddress) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;  // for both readers
    std::vector<std::string> addresses;
    std::optional<std::string> newAddress;
  };
  // ReadAnalysisList collects every image element below the document element in document order,
  // nested ones included; ReadNewAddress takes the first. Both fail on empty or non-XML text, and
  // one empty image element fails the whole list, returning no address at all. Entities are
  // resolved and GBK passes through. An address of only white space, the full-width space
  // included, stays in the analysis list but gives no new address.
  const std::vector<Case> cases = {
      {"three, one nested deeper",
       "<r><image>http://a/1.jpg</image><x><y><image>file:///C:/p 2.jpg</image></y></x><image>http://a/3.jpg</image></"
       "r>",
       true,
       {"http://a/1.jpg", "file:///C:/p 2.jpg", "http://a/3.jpg"},
       "http://a/1.jpg"},
      {"two",
       "<r><image>http://new/1.jpg</image><image>http://new/2.jpg</image></r>",
       true,
       {"http://new/1.jpg", "http://new/2.jpg"},
       "http://new/1.jpg"},
      {"image inside image", "<r><image>a<image>b</image></image></r>", true, {"a", "b"}, "a"},
      {"none", "<r><other>x</other></r>", true, {}, std::nullopt},
      {"document element itself is not counted", "<image>a</image>", true, {}, std::nullopt},
      {"an error reply has none", "<r><error><c>1</c><m>m</m></error></r>", true, {}, std::nullopt},
      {"GBK address",
       G("<r><image>http://a/图片.jpg</image></r>"),
       true,
       {G("http://a/图片.jpg")},
       G("http://a/图片.jpg")},
      {"entities resolved",
       "<r><image>http://a/x.jpg?a=1&amp;b=2</image></r>",
       true,
       {"http://a/x.jpg?a=1&b=2"},
       "http://a/x.jpg?a=1&b=2"},
      {"an empty image element cannot be read", "<r><image/><image>a</image></r>", false, {}, std::nullopt},
      // Blank would erase the picture from the description.
      {"a blank new address is none", "<r><image> </image></r>", true, {" "}, std::nullopt},
      {"white space and a full-width space",
       "<r><image>\n\t\xA1\xA1</image></r>",
       true,
       {"\n\t\xA1\xA1"},
       std::nullopt},
      {"not XML", "moved", false, {}, std::nullopt},
      {"empty", "", false, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both readers run on the same text and must agree on ok; the new address is an optional left
    // empty when nothing usable was found.
    const AnalysisList list = ReadAnalysisList(c.text);
    EXPECT_EQ(list.ok, c.ok);
    EXPECT_EQ(list.addresses, c.addresses);
    const NewAddress read = ReadNewAddress(c.text);
    EXPECT_EQ(read.ok, c.ok);
    EXPECT_EQ(read.address, c.newAddress);
  }
}

// What a proxy, a portal or a broken connection can hand back instead of the
// service's answer: the picture must fail, not count as moved.
TEST(IsForeignOrCutReply, PagesAndHalfDocuments) {
  struct Case {
    const char* what;
    std::string text;
    bool foreign;
  };
  // True for an HTML page in either letter case, even cut short, and for XML whose document
  // element the parser never saw close: cut, broken inside, or closed only by a lookalike inside a
  // comment or CDATA section. Anything after a closed document element is ignored even when cut,
  // and text that is not XML gives false, leaving its rejection to the readers.
  const std::vector<Case> cases = {
      {"an HTML page", "<!DOCTYPE html><html><head><meta charset=utf-8><title>Portal</title></head></html>", true},
      {"upper-case HTML cut short", "<HTML><BODY>Login required", true},
      {"a cut document", "<r><image>http://new/1.jpg</image>", true},
      {"cut inside a tag", "<r><image>http://new/1.jpg</ima", true},
      {"a complete document without an image", "<r><ok/></r>", false},
      {"a normal reply", "<r><image>http://new/1.jpg</image></r>\r\n", false},
      {"an empty document element", "<r/>", false},
      // What follows a fault inside the document element may hold more of
      // the list: only a document whose element the parser saw close is whole.
      {"broken inside", "<r><a>b</c></r>", true},
      {"cut behind a comment holding the element", "<!--<r/>--><r><image>http://new/1.jpg</image>", true},
      {"cut behind a CDATA section holding the closing", "<r><![CDATA[</r>]]><image>a</image>", true},
      {"cut inside a comment", "<r><image>a</image><!-- </r>", true},
      {"closed, then a comment cut short", "<r><image>a</image></r><!-- x", false},
      {"closed, then a second element cut short", "<r/><s><t>", false},
      {"not XML at all is the reader's business", "Service busy", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsForeignOrCutReply(c.text), c.foreign) << c.what;
}

// Whatever comes back, the readers neither crash nor report success for an
// unreadable reply.
TEST(ServiceReplies, GarbageTruncatedAndHugeRepliesAreHandled) {
  // One reply holding every part the readers look for, plus an error element after the
  // replacement, so cuts and corruptions reach each reader's paths.
  const std::string login =
      kDecl + "<r><s>SID</s><albums><a><n>相册</n><i>11</i></a></albums><u>R</u><error><c>1</c><m>m</m></error></r>";
  // readAll treats a body as a real reply: decode, error check, then every reader. The one result
  // checked on each run is that the fallback code "000" carries the whole decoded text; the rest
  // must simply return. The error object is returned for the size checks at the end.
  auto readAll = [](std::string_view body) {
    const std::string text = ReadReplyText(body);
    const ErrorObject e = ParseErrorReply(text);
    if (e.code == "000") {
      EXPECT_EQ(e.message, text);
    }
    RunTables tables;
    ParseLoginReply(text, tables);
    ReadAnalysisList(text);
    ReadNewAddress(text);
    return e;
  };

  // Every prefix from empty to whole, so cuts fall inside the declaration, inside tags and inside
  // multi-byte characters.
  for (size_t cut = 0; cut <= login.size(); ++cut) readAll(std::string_view(login).substr(0, cut));

  // A fixed seed makes each round, and so any failure, repeat exactly.
  std::mt19937 random(20261212);
  for (int round = 0; round < 2000; ++round) {
    std::string body = login;
    // Round r changes 1 + r % 8 random bytes of the login reply, one to eight, then feeds pure
    // noise of 0 to 199 bytes, and that noise behind a "<" so the markup path is entered.
    for (int flips = 1 + round % 8; flips > 0; --flips)
      body[random() % body.size()] = static_cast<char>(random() % 256);
    readAll(body);
    std::string noise(random() % 200, '\0');
    for (char& ch : noise) ch = static_cast<char>(random() % 256);
    readAll(noise);
    readAll("<" + noise);
  }

  // Deep nesting, a huge text node and a huge number of elements.
  const size_t depth = 200000;
  // Two hundred thousand unclosed a elements before the error element: the error must still be
  // found at that depth.
  std::string deep;
  for (size_t i = 0; i < depth; ++i) deep += "<a>";
  deep += "<error><c>30010</c><m>m</m></error>";
  EXPECT_EQ(readAll(deep).code, "30010");
  // A 16 MiB message, 16 << 20 = 16,777,216 bytes, must come back whole.
  EXPECT_EQ(readAll("<r><error><c>1</c><m>" + std::string(16 << 20, 'x') + "</m></error></r>").message.size(),
            16u << 20);
  std::string many = "<r>";
  for (int i = 0; i < 100000; ++i) many += "<image>u</image>";
  many += "</r>";
  EXPECT_EQ(ReadAnalysisList(many).addresses.size(), 100000u);
}

}  // namespace
}  // namespace kestrum
