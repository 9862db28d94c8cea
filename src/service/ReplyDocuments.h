#pragma once
// The XML documents the service answers with. Clients read them by position
// (first child node, second child node), so the documents are written without
// any whitespace between elements, and every element that carries a value
// holds a non-empty text. All texts are UTF-8.

#include <string>
#include <string_view>
#include <vector>

#include "service/ServiceConfig.h"

namespace kestrum::service {

struct ReplyAlbum {
  std::string name;
  std::string id;
};

std::string XmlEscape(std::string_view text);

// <login><session/><albums><album><name/><id/></album>...</albums><replace/></login>
std::string LoginReply(std::string_view session, const std::vector<ReplyAlbum>& albums,
                       std::string_view replaceImageUrl);
// <analysis><image/>...</analysis>, one element per address
std::string AnalysisReply(const std::vector<std::string>& addresses);
// <result><image/></result> with the new address of a moved picture
std::string TransferReply(std::string_view newAddress);
// <result><error><code/><message/></error></result>
std::string ErrorReply(std::string_view code, std::string_view message);

// The faulty body that stands in for a good reply document; for Page an HTML
// page. The list's entries are the elements named entry.
std::string FaultyReplyBody(FaultyReply kind, const std::string& document, std::string_view entry);

}  // namespace kestrum::service
