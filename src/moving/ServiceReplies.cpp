#include "moving/ServiceReplies.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <pugixml.hpp>

#include "platform/FailureText.h"
#include "platform/TextCodec.h"

namespace kestrum {
namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Whitespace text, comments and processing instructions are nodes that count
// for positions. DOCTYPE is skipped and its entities are never expanded, so no
// external entity or DTD is ever read.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata |
                                   pugi::parse_comments | pugi::parse_pi;

// The parsed reply. The text is GBK; it goes back to UTF-8 for the parser so
// tag names and character references come out right, and values come back to
// GBK as they are read.
class ReplyDocument {
 public:
  explicit ReplyDocument(std::string_view text) {
    const std::string utf8 = text::Utf8FromGbk(text);
    // Text in front of the first tag means the reply is not XML at all; the
    // parser would skip it silently.
    const size_t first = utf8.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || utf8[first] != '<') return;
    // A reply that breaks off keeps the nodes read before the fault.
    const pugi::xml_parse_result result =
        doc_.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
    root_ = doc_.document_element();
    if (!root_) return;
    fault_ = ReplyFault::None;
    std::string name = root_.name();
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name == "html") {
      fault_ = ReplyFault::Foreign;  // a proxy's or a portal's page
    } else if (!result && !RootClosed(doc_, utf8, result)) {
      fault_ = ReplyFault::Cut;
    }
  }
  pugi::xml_node Root() const { return root_; }
  // NotXml without a document element.
  ReplyFault Fault() const { return fault_; }

 private:
  // Broken somewhere: only a document whose element the parser saw close is
  // whole; the text cannot tell, as a comment or CDATA may hold any tag.
  // The parser saw it close when it made a node after it, or when the text
  // in front of the faulty markup parses on its own. A document broken
  // inside its element counts as cut: what follows the fault is lost.
  static bool RootClosed(const pugi::xml_document& doc, const std::string& utf8, const pugi::xml_parse_result& result) {
    if (doc.document_element().next_sibling()) return true;
    const size_t fault = std::min(static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), utf8.size());
    const size_t markup = utf8.rfind('<', fault);
    if (markup == std::string::npos) return false;
    pugi::xml_document front;
    return front.load_buffer(utf8.data(), markup, kParseOptions, pugi::encoding_utf8) && front.document_element();
  }

  pugi::xml_document doc_;
  pugi::xml_node root_;
  ReplyFault fault_ = ReplyFault::NotXml;
};

pugi::xml_node ChildAt(pugi::xml_node node, size_t index) {
  pugi::xml_node child = node ? node.first_child() : pugi::xml_node();
  for (; child && index > 0; --index) child = child.next_sibling();
  return child;
}

// The value of a node is the text of its first child node; a node without
// children, or whose first child is an element, has none.
std::optional<std::string> ValueOf(pugi::xml_node node) {
  const pugi::xml_node child = node ? node.first_child() : pugi::xml_node();
  switch (child.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
      return text::GbkFromUtf8(child.value());
    default:
      return std::nullopt;
  }
}

// Every descendant of root (not root itself) in document order, without
// recursion: replies may nest arbitrarily deep.
template <class Visit>
void ForEachDescendant(pugi::xml_node root, Visit visit) {
  pugi::xml_node node = root.first_child();
  while (node) {
    if (!visit(node)) return;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) return;
    node = node.next_sibling();
  }
}

bool IsElementNamed(pugi::xml_node node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

pugi::xml_node FirstDescendantNamed(pugi::xml_node root, const char* name) {
  pugi::xml_node found;
  ForEachDescendant(root, [&](pugi::xml_node node) {
    if (IsElementNamed(node, name)) found = node;
    return !found;
  });
  return found;
}

ReplyRead Failed(std::string message, ReplyFault fault = ReplyFault::MissingValue) {
  return {false, std::move(message), fault};
}

template <class Result>
Result& MarkFailed(Result& result, std::string message, ReplyFault fault = ReplyFault::MissingValue) {
  result.ok = false;
  result.message = std::move(message);
  result.fault = fault;
  return result;
}

constexpr const char* kNotXml = "The reply is not an XML document.";
constexpr const char* kForeign = "The reply is a web page, not the service's document.";
constexpr const char* kCut = "The reply breaks off before its document ends.";

// Refuses a page or a cut document as a whole; true when it may be read.
template <class Result>
bool Readable(const ReplyDocument& doc, Result& result) {
  switch (doc.Fault()) {
    case ReplyFault::NotXml:
      MarkFailed(result, kNotXml, ReplyFault::NotXml);
      return false;
    case ReplyFault::Foreign:
      MarkFailed(result, kForeign, ReplyFault::Foreign);
      return false;
    case ReplyFault::Cut:
      MarkFailed(result, kCut, ReplyFault::Cut);
      return false;
    default:
      return true;
  }
}

constexpr size_t kReplyDetailBytes = 200;
const std::string kEmptyReply =
    "\xB7\xFE\xCE\xF1\xB5\xC4\xBB\xD8\xB8\xB4\xCA\xC7\xBF\xD5\xB5\xC4\xA1\xA3";  // "服务的回复是空的。"
const std::string kNoDocument =
    "\xB7\xFE\xCE\xF1\xB5\xC4\xBB\xD8\xB8\xB4\xB2\xBB\xCA\xC7\xBF\xC9\xD2\xD4\xB6\xC1\xC8\xA1\xB5\xC4\xCE\xC4\xB5\xB5"
    "\xA1\xA3";  // "服务的回复不是可以读取的文档。"
const std::string kEmptyAddress =
    "\xB7\xFE\xCE\xF1\xB5\xC4\xBB\xD8\xB8\xB4\xD6\xD0\xD3\xD0\xBF\xD5\xB5\xC4\xCD\xBC\xC6\xAC\xB5\xD8\xD6\xB7\xA1"
    "\xA3";  // "服务的回复中有空的图片地址。"
const std::string kCutReply =
    "\xB7\xFE\xCE\xF1\xB5\xC4\xBB\xD8\xB8\xB4\xD6\xD0\xCD\xBE\xB6\xCF\xBF\xAA\xA3\xAC\xB2\xBB\xCD\xEA\xD5\xFB\xA1"
    "\xA3";  // "服务的回复中途断开，不完整。"
const std::string kUnreadableError =
    "\xB7\xFE\xCE\xF1\xB5\xC4\xBB\xD8\xB8\xB4\xD6\xD0\xB5\xC4\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xCE\xDE\xB7\xA8\xB6\xC1"
    "\xC8\xA1\xA1\xA3";  // "服务的回复中的错误信息无法读取。"

}  // namespace

bool IsBlankAddress(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n') continue;
    if (text.compare(i, 2, "\xA1\xA1") == 0) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

bool IsStopCode(std::string_view code) {
  return code == "30010" || code == "30019" || code == "50120";
}

std::string ReadReplyText(std::string_view body) {
  std::optional<std::string> text = text::GbkFromUtf8Strict(body);
  if (!text) return {};
  if (const size_t at = text->find(kXmlDeclaration); at != std::string::npos)
    text->erase(0, at + kXmlDeclaration.size());
  return std::move(*text);
}

ErrorObject ParseErrorReply(std::string_view text) {
  const ErrorObject unreadable{std::string(kUnreadableReplyCode), std::string(text)};
  ReplyDocument doc(text);
  if (!doc.Root()) return unreadable;
  const pugi::xml_node error = FirstDescendantNamed(doc.Root(), "error");
  if (!error) return {};
  std::optional<std::string> code = ValueOf(ChildAt(error, 0));
  std::optional<std::string> message = ValueOf(ChildAt(error, 1));
  if (!code || !message) return unreadable;
  return {std::move(*code), std::move(*message)};
}

ReplyRead ParseLoginReply(std::string_view text, RunTables& tables) {
  ReplyDocument doc(text);
  ReplyRead read;
  if (!Readable(doc, read)) return read;
  const pugi::xml_node root = doc.Root();

  std::optional<std::string> session = ValueOf(ChildAt(root, 0));
  if (!session) return Failed("The login reply has no session.");
  tables.sessionId = std::move(*session);

  const pugi::xml_node albums = ChildAt(root, 1);
  if (!albums) return Failed("The login reply has no album list.");
  // The albums of this account replace those of an earlier login: another
  // account's album ids must never go out with this session.
  std::vector<websiteStru> sites;
  for (pugi::xml_node album = albums.first_child(); album; album = album.next_sibling()) {
    std::optional<std::string> name = ValueOf(ChildAt(album, 0));
    std::optional<std::string> id = ValueOf(ChildAt(album, 1));
    if (!name || !id)
      return Failed("Album " + std::to_string(sites.size() + 1) + " of the login reply lacks its name or id.");
    sites.push_back({std::move(*id), std::move(*name), "0"});
  }
  tables.websiteList = std::move(sites);

  std::optional<std::string> replacement = ValueOf(ChildAt(root, 2));
  if (!replacement) return Failed("The login reply has no replacement address.");
  tables.replaceImageUrl = std::move(*replacement);
  return {};
}

ReplyFault WholeReplyFault(std::string_view text) {
  return ReplyDocument(text).Fault();
}

bool IsForeignOrCutReply(std::string_view text) {
  const ReplyFault fault = WholeReplyFault(text);
  return fault == ReplyFault::Foreign || fault == ReplyFault::Cut;
}

AnalysisList ReadAnalysisList(std::string_view text) {
  AnalysisList list;
  ReplyDocument doc(text);
  if (!Readable(doc, list)) return list;
  ForEachDescendant(doc.Root(), [&](pugi::xml_node node) {
    if (!IsElementNamed(node, "image")) return true;
    std::optional<std::string> address = ValueOf(node);
    if (!address) {
      MarkFailed(list, "An image element of the reply has no value.").addresses.clear();
      return false;
    }
    list.addresses.push_back(std::move(*address));
    return true;
  });
  return list;
}

std::string UnreadableReplyReason(std::string_view text, const ReplyRead& read) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return kEmptyReply;
  // Enough of the reply to tell a proxy's notice from a broken service, not a whole page.
  std::string detail(text.substr(0, text::GbkCutPoint(text, kReplyDetailBytes)));
  if (detail.size() < text.size()) detail += "...";
  const std::string* sentence = &kEmptyAddress;
  switch (read.fault) {
    case ReplyFault::NotXml:
    case ReplyFault::Foreign:
      sentence = &kNoDocument;
      break;
    case ReplyFault::Cut:
      sentence = &kCutReply;
      break;
    case ReplyFault::UnreadableError:
      sentence = &kUnreadableError;
      break;
    case ReplyFault::None:
    case ReplyFault::MissingValue:
      break;
  }
  return platform::WithDetail(*sentence, detail);
}

NewAddress ReadNewAddress(std::string_view text) {
  NewAddress result;
  ReplyDocument doc(text);
  if (!doc.Root()) return MarkFailed(result, kNotXml, ReplyFault::NotXml);
  const pugi::xml_node image = FirstDescendantNamed(doc.Root(), "image");
  if (!image) return result;
  result.address = ValueOf(image);
  if (!result.address) return MarkFailed(result, "The image element of the reply has no value.");
  // Blank is no address: written into the description it would erase the picture.
  if (IsBlankAddress(*result.address)) result.address.reset();
  return result;
}

}  // namespace kestrum
