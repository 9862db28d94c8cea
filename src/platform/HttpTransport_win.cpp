#include <windows.h>
#include <winhttp.h>
#include <winsock2.h>

#include <cstdlib>
#include <string>
#include <string_view>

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

namespace {

std::string Narrow(std::wstring_view wide) {
  std::string out;
  for (wchar_t c : wide) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');  // host names and ports
  return out;
}

std::wstring Wide(std::string_view text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::wstring ReadText(HKEY key, const wchar_t* name) {
  DWORD size = 0;
  if (::RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) return {};
  value.resize(value.find(L'\0'));
  return value;
}

struct InternetSettings {
  bool enabled = false;
  std::wstring server, bypass, script;
};

// What the user chose in the Internet options (the browser's proxy page).
InternetSettings ReadInternetSettings() {
  InternetSettings s;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
    return s;
  DWORD enabled = 0, size = sizeof enabled;
  s.enabled =
      ::RegGetValueW(key, nullptr, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled, &size) == ERROR_SUCCESS &&
      enabled != 0;
  s.server = ReadText(key, L"ProxyServer");
  s.bypass = ReadText(key, L"ProxyOverride");
  s.script = ReadText(key, L"AutoConfigURL");
  ::RegCloseKey(key);
  return s;
}

// "host:port" for the address's scheme from "host:port" or
// "http=host:port;https=host:port"; "" when none applies.
std::wstring ProxyForScheme(std::wstring_view list, std::wstring_view scheme) {
  std::wstring any;
  while (!list.empty()) {
    const size_t end = list.find_first_of(L"; ");
    std::wstring_view entry = list.substr(0, end);
    list = end == std::wstring_view::npos ? std::wstring_view() : list.substr(end + 1);
    if (entry.empty()) continue;
    const size_t equals = entry.find(L'=');
    if (equals == std::wstring_view::npos) {
      if (any.empty()) any = entry;
      continue;
    }
    if (::CompareStringOrdinal(entry.data(), static_cast<int>(equals), scheme.data(), static_cast<int>(scheme.size()),
                               TRUE) == CSTR_EQUAL)
      return std::wstring(entry.substr(equals + 1));
  }
  return any;
}

// The browser's exceptions ("*.lan;10.1.2.3;<local>") as libcurl's list
// (".lan,10.1.2.3,localhost"); patterns libcurl cannot follow are left out.
std::string NoProxyList(std::wstring_view bypass) {
  std::string out;
  while (!bypass.empty()) {
    const size_t end = bypass.find_first_of(L"; ,");
    std::wstring entry(bypass.substr(0, end));
    bypass = end == std::wstring_view::npos ? std::wstring_view() : bypass.substr(end + 1);
    if (entry == L"<local>") entry = L"localhost";
    if (entry.rfind(L"*.", 0) == 0) entry.erase(0, 1);
    if (entry.empty() || entry.find(L'*') != std::wstring::npos) continue;
    if (!out.empty()) out += ',';
    out += Narrow(entry);
  }
  return out;
}

// The proxy the configuration script names for the address, through
// WinHTTP's own evaluation of it: "" for a direct connection or when the
// script cannot be had.
std::wstring ProxyFromScript(const std::string& url, const std::wstring& script) {
  HINTERNET session =
      ::WinHttpOpen(L"Kestrum", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return {};
  ::WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = script.c_str();
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  std::wstring proxy;
  if (::WinHttpGetProxyForUrl(session, Wide(url).c_str(), &options, &info)) {
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy) proxy = info.lpszProxy;
    if (info.lpszProxy) ::GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass) ::GlobalFree(info.lpszProxyBypass);
  }
  ::WinHttpCloseHandle(session);
  return proxy;
}

bool ProxyVariablesSet() {
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

}  // namespace

CURLcode ApplySystemProxy(CURL* easy, const std::string& url) {
  // Variables set on purpose win, and libcurl reads them itself.
  if (ProxyVariablesSet()) return CURLE_OK;
  const InternetSettings settings = ReadInternetSettings();
  const std::wstring scheme = Wide(url.substr(0, url.find(':')));
  std::wstring proxy;
  std::string bypass;
  if (!settings.script.empty()) {
    // The script's answer may be a list ("PROXY a:1; DIRECT"): its first.
    proxy = ProxyForScheme(ProxyFromScript(url, settings.script), scheme);
  } else if (settings.enabled) {
    proxy = ProxyForScheme(settings.server, scheme);
    bypass = NoProxyList(settings.bypass);
  }
  const std::string server = Narrow(proxy);
  CURLcode code = curl_easy_setopt(easy, CURLOPT_PROXY, server.c_str());  // "": straight to the host
  if (code == CURLE_OK && !server.empty()) code = curl_easy_setopt(easy, CURLOPT_NOPROXY, bypass.c_str());
  return code;
}

}  // namespace kestrum::platform
