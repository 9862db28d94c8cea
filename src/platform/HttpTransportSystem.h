#pragma once
// What the transport does differently per system; only its own sources
// include this.

#include <curl/curl.h>

#include "platform/HttpTransport.h"

namespace kestrum::platform {

// A socket for libcurl that no program started later inherits.
curl_socket_t OpenTransportSocket(int family, int type, int protocol);

// The certificate checks, in the terms of the system's TLS library.
CURLcode ApplyTlsSettings(CURL* easy, const TlsSettings& tls);

// The proxy the system is set to use for the address (ProxyMode::Environment):
// on Linux libcurl reads http_proxy and the rest itself; on Windows, where
// nobody sets those, the user's Internet settings decide.
CURLcode ApplySystemProxy(CURL* easy, const std::string& url);

}  // namespace kestrum::platform
