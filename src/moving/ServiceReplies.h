#pragma once
// Reading the photo service's XML replies. The readers are positional: apart
// from the tag names "error" and "image" they look only at the order of child
// nodes, and whitespace between elements is a node like any other. Texts in
// and out are GBK.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/RunTables.h"

namespace kestrum {

// code: "" no error, "000" unreadable reply, otherwise the service's code.
// message: the service's message; for "000" the whole reply text.
struct ErrorObject {
  std::string code;
  std::string message;
};

inline constexpr std::string_view kUnreadableReplyCode = "000";
// Never sent by the service: recorded when a transfer's exchange fails.
inline constexpr std::string_view kNetworkFailureCode = "10060";

// "30010", "30019" and "50120" end a moving run.
bool IsStopCode(std::string_view code);

// Body bytes (UTF-8) to the reply text: invalid UTF-8 gives "", and
// everything up to and including the first XML declaration is dropped.
std::string ReadReplyText(std::string_view body);

// Never fails: an unreadable reply becomes code "000" with the text as message.
ErrorObject ParseErrorReply(std::string_view text);

// Why a delivered reply could not be used.
enum class ReplyFault {
  None,
  NotXml,           // no document element: plain text, an empty body
  Foreign,          // a page whose document element is html: a portal's or a proxy's
  Cut,              // the document breaks off before its document element closes
  UnreadableError,  // an error element that lacks its code or its message
  MissingValue,     // a node the reader needs is missing or has no value
};

struct ReplyRead {
  bool ok = true;
  std::string message;  // why reading failed
  ReplyFault fault = ReplyFault::None;
};

// Sets sessionId, replaces websiteList by the reply's albums once they are
// all read, and sets replaceImageUrl. Stops at the first missing node with ok
// false and a message; what was stored before it stays in tables. A page or a
// cut document is refused before anything is stored.
ReplyRead ParseLoginReply(std::string_view text, RunTables& tables);

// The values of every element named "image", in document order. A page or a
// cut document gives no list: what a cut one lists is not all there is.
struct AnalysisList : ReplyRead {
  std::vector<std::string> addresses;
};
AnalysisList ReadAnalysisList(std::string_view text);

// A reply with no error element that is still not the service's answer: an
// HTML page (any letter case) or a document whose element never closes.
bool IsForeignOrCutReply(std::string_view text);

// Foreign, Cut, NotXml or None for the reply as a whole.
ReplyFault WholeReplyFault(std::string_view text);

// Why a delivered reply that `read` could not use is no answer, in the
// seller's words, followed by the start of the reply as the detail (GBK).
std::string UnreadableReplyReason(std::string_view text, const ReplyRead& read);

// Only white space (ASCII's or the full-width space): no new address.
bool IsBlankAddress(std::string_view text);

// The value of the first element named "image" of a transfer reply; no such
// element, or a blank value, means no new address.
struct NewAddress : ReplyRead {
  std::optional<std::string> address;
};
NewAddress ReadNewAddress(std::string_view text);

}  // namespace kestrum
