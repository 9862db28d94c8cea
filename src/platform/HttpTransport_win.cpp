#include <winsock2.h>

#include "platform/HttpTransportSystem.h"

namespace kestrum::platform {

curl_socket_t OpenTransportSocket(int family, int type, int protocol) {
  // Overlapped, as libcurl's own sockets are.
  return ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

CURLcode ApplyTlsSettings(CURL* easy, const TlsSettings& tls) {
  CURLcode code = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, tls.verifyPeer ? 1L : 0L);
  if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, tls.verifyHost ? 2L : 0L);
  // Schannel asks for revocation lists that a seller behind a firewall often
  // cannot reach; a list out of reach is no reason to refuse the server.
  if (code == CURLE_OK && tls.verifyPeer)
    code = curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  return code;
}

}  // namespace kestrum::platform
