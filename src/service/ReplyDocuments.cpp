#include "service/ReplyDocuments.h"

namespace kestrum::service {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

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

}  // namespace kestrum::service
