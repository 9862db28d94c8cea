#include "output/SupportLinks.h"

#include <string_view>

#include "moving/FormEncoding.h"

namespace kestrum {
namespace {

std::string Join(std::string_view origin, std::string_view path) {
  while (origin.ends_with('/')) origin.remove_suffix(1);
  return std::string(origin) + std::string(path);
}

// A host may be configured as a full address or as a bare host name.
std::string StatusHost(const std::string& host, const platform::Configuration& config) {
  if (host.empty()) return config.serviceUrl;
  if (host.find("://") != std::string::npos) return host;
  return "http://" + host;
}

// The account id is UTF-8 in the configuration, and the status service reads
// it as such (charset=utf-8); a Chinese id goes out percent-encoded.
std::string WangwangQuery(const platform::Configuration& config) {
  return "?v=2&uid=" + PercentEncode(config.wangwangId) + "&site=cntaobao&s=1&charset=utf-8";
}

}  // namespace

std::string WangwangStatusPictureUrl(const platform::Configuration& config) {
  return Join(StatusHost(config.wangwangStatusHost, config), "/online.aw") + WangwangQuery(config);
}

std::string WangwangChatPageUrl(const platform::Configuration& config) {
  return Join(StatusHost(config.wangwangStatusHost, config), "/msg.aw") + WangwangQuery(config);
}

std::string QqStatusPictureUrl(const platform::Configuration& config) {
  return Join(StatusHost(config.qqStatusHost, config), "/pa") + "?p=1:" + PercentEncode(config.qqNumber) + ":7";
}

std::string QqChatLink(const platform::Configuration& config) {
  return "tencent://Message/?Uin=" + PercentEncode(config.qqNumber);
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
