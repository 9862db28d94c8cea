#include "moving/ServiceReplies.h"

#include <cstring>
#include <pugixml.hpp>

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
    doc_.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
    root_ = doc_.document_element();
  }
  pugi::xml_node Root() const { return root_; }

 private:
  pugi::xml_document doc_;
  pugi::xml_node root_;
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

ReplyRead Failed(std::string message) {
  return {false, std::move(message)};
}

template <class Result>
Result& MarkFailed(Result& result, std::string message) {
  result.ok = false;
  result.message = std::move(message);
  return result;
}

constexpr const char* kNotXml = "The reply is not an XML document.";

}  // namespace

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
  const pugi::xml_node root = doc.Root();
  if (!root) return Failed(kNotXml);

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

bool IsForeignOrCutReply(std::string_view text) {
  const std::string utf8 = text::Utf8FromGbk(text);
  const size_t first = utf8.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || utf8[first] != '<') return false;
  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
  const pugi::xml_node root = doc.document_element();
  if (!root) return false;
  std::string name = root.name();
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (name == "html") return true;  // a proxy's or a portal's page
  if (result) return false;
  // Broken somewhere: only a document whose element never closes was cut short.
  const size_t start = utf8.find("<" + std::string(root.name()));
  if (start == std::string::npos) return false;
  const size_t startEnd = utf8.find('>', start);
  if (startEnd == std::string::npos) return true;
  if (utf8[startEnd - 1] == '/') return false;
  return utf8.find("</" + std::string(root.name()), startEnd) == std::string::npos;
}

AnalysisList ReadAnalysisList(std::string_view text) {
  AnalysisList list;
  ReplyDocument doc(text);
  if (!doc.Root()) return MarkFailed(list, kNotXml);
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

NewAddress ReadNewAddress(std::string_view text) {
  NewAddress result;
  ReplyDocument doc(text);
  if (!doc.Root()) return MarkFailed(result, kNotXml);
  const pugi::xml_node image = FirstDescendantNamed(doc.Root(), "image");
  if (!image) return result;
  result.address = ValueOf(image);
  if (!result.address) MarkFailed(result, "The image element of the reply has no value.");
  return result;
}

}  // namespace kestrum
