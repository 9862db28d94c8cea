/*
 * Builds reply documents by appending strings, with no whitespace between tags. Each value goes
 * through XmlEscape inside Element, and element names are literals written as they are.
 * FaultyReplyBody takes a finished document and returns a variant chosen by kind: cut off in a
 * list or inside an element, replaced by an HTML page, or replaced by an error document.
 */
#include "service/ReplyDocuments.h"

namespace kestrum::service {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Only the value is escaped; every caller passes a literal element name.
void Element(std::string& out, std::string_view name, std::string_view value) {
  out += '<';
  out += name;
  out += '>';
  out += XmlEscape(value);
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

// Escaping "&" means an address holding "&amp;" is written as "&amp;amp;", so a reader gets back
// exactly the text that was found.
std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string LoginReply(std::string_view session, const std::vector<ReplyAlbum>& albums,
                       std::string_view replaceImageUrl) {
  std::string out(kDeclaration);
  out += "<login>";
  Element(out, "session", session);
  out += "<albums>";
  for (const auto& a : albums) {
    out += "<album>";
    // Album name comes before id, in the order the layout in the header gives.
    Element(out, "name", a.name);
    Element(out, "id", a.id);
    out += "</album>";
  }
  out += "</albums>";
  Element(out, "replace", replaceImageUrl);
  out += "</login>";
  return out;
}

std::string AnalysisReply(const std::vector<std::string>& addresses) {
  std::string out(kDeclaration);
  out += "<analysis>";
  for (const auto& a : addresses) Element(out, "image", a);
  out += "</analysis>";
  return out;
}

std::string TransferReply(std::string_view newAddress) {
  std::string out(kDeclaration);
  out += "<result>";
  Element(out, "image", newAddress);
  out += "</result>";
  return out;
}

std::string ErrorReply(std::string_view code, std::string_view message) {
  std::string out(kDeclaration);
  out += "<result><error>";
  Element(out, "code", code);
  Element(out, "message", message);
  out += "</error></result>";
  return out;
}

std::string FaultyReplyBody(FaultyReply kind, const std::string& document, std::string_view entry) {
  switch (kind) {
    case FaultyReply::None:
      break;
    case FaultyReply::Page:
      return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>登录</title></head>"
             "<body><p>Please sign in to use this network.</p></body></html>\n";
    case FaultyReply::CutMidList: {
      // Behind the first entry, or halfway when the list is empty.
      const std::string close = "</" + std::string(entry) + ">";
      const size_t at = document.find(close);
      return document.substr(0, at == std::string::npos ? document.size() / 2 : at + close.size());
    }
    case FaultyReply::CutInElement: {
      // The last element's closing tag is the one before the document element's.
      const size_t last = document.rfind("</");
      const size_t closing = last == 0 || last == std::string::npos ? last : document.rfind("</", last - 1);
      const size_t open = closing == std::string::npos ? closing : document.rfind('>', closing);
      // With fewer than two closing tags, half of the document is returned.
      if (open == std::string::npos) return document.substr(0, document.size() / 2);
      // For "...<image>abcd</image></analysis>", open is the ">" of "<image>", and the body keeps
      // "ab"; an empty text is cut right after that ">".
      return document.substr(0, open + 1 + (closing - open - 1) / 2);
    }
    case FaultyReply::Error000:
      return ErrorReply("000", "服务暂时不可用。");
    case FaultyReply::EmptyError:
      return std::string(kDeclaration) + "<result><error/></result>";
  }
  // For None the good document is returned unchanged.
  return document;
}

}  // namespace kestrum::service
