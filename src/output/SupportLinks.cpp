#include "output/SupportLinks.h"

#include <string_view>

namespace kestrum {
namespace {

std::string Join(std::string_view origin, std::string_view path) {
  while (origin.ends_with('/')) origin.remove_suffix(1);
  return std::string(origin) + std::string(path);
}

// A query value: the configuration holds UTF-8 and the status service reads
// it as such (charset=utf-8), so a Chinese account id goes out percent-encoded.
std::string QueryValue(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : utf8) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string_view StatusHost(const std::string& host, const platform::Configuration& config) {
  return host.empty() ? config.serviceUrl : host;
}

std::string WangwangQuery(const platform::Configuration& config) {
  return "?v=2&uid=" + QueryValue(config.wangwangId) + "&site=cntaobao&s=1&charset=utf-8";
}

}  // namespace

std::string WangwangStatusPictureUrl(const platform::Configuration& config) {
  return Join(StatusHost(config.wangwangStatusHost, config), "/online.aw") + WangwangQuery(config);
}

std::string WangwangChatPageUrl(const platform::Configuration& config) {
  return Join(StatusHost(config.wangwangStatusHost, config), "/msg.aw") + WangwangQuery(config);
}

std::string QqStatusPictureUrl(const platform::Configuration& config) {
  return Join(StatusHost(config.qqStatusHost, config), "/pa") + "?p=1:" + QueryValue(config.qqNumber) + ":7";
}

std::string QqChatLink(const platform::Configuration& config) {
  return "tencent://Message/?Uin=" + QueryValue(config.qqNumber);
}

std::string TutorialPageUrl(const platform::Configuration& config) {
  return Join(config.serviceUrl, "/tool/zazeverovoz3");
}

std::string HowToSectionUrl(const platform::Configuration& config) {
  return TutorialPageUrl(config) + "#001";
}

std::string RegistrationPageUrl(const platform::Configuration& config) {
  return Join(config.serviceUrl, "/register");
}

}  // namespace kestrum
