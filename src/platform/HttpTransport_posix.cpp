#include <sys/socket.h>

#include "platform/HttpTransportSystem.h"

namespace kestrum::platform {

curl_socket_t OpenTransportSocket(int family, int type, int protocol) {
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

CURLcode ApplyTlsSettings(CURL* easy, const TlsSettings& tls) {
  // OpenSSL checks the dates and the issuer in one peer verification.
  CURLcode code = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, tls.verifyPeer ? 1L : 0L);
  if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, tls.verifyHost ? 2L : 0L);
  return code;
}

CURLcode ApplySystemProxy(CURL*, const std::string&) {
  return CURLE_OK;
}

}  // namespace kestrum::platform
