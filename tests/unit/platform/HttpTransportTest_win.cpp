// The system's proxy on Windows: the user's Internet settings (what the
// browser's proxy page writes) decide where the update check goes; the
// photo service's client keeps its direct connection. Runs under Wine.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "moving/LoopbackServer.h"
#include "platform/HttpTransport.h"

namespace kestrum::platform {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::HttpReply;
using test::LoopbackServer;

// The per-user registry key that holds the proxy values this test changes.
constexpr const wchar_t* kInternetSettings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Sets the user's proxy values for the life of the object, and puts back
// what was there.
class InternetSettings {
 public:
  // Saves all four proxy values before any Set, so the destructor can restore them; a value that
  // is absent now is saved as nullopt and deleted again afterwards.
  InternetSettings() {
    for (const wchar_t* name : kNames) saved_.push_back({name, Read(name)});
  }
  ~InternetSettings() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }
  // Creates the key under the current user if needed, and nullopt deletes the value; if the key
  // cannot be opened, the call quietly does nothing.
  void Set(const wchar_t* name, const std::optional<std::wstring>& value) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return;
    if (!value) {
      ::RegDeleteValueW(key, name);
    } else if (std::wstring_view(name) == L"ProxyEnable") {
      // ProxyEnable is the only DWORD among the names: "1" stores 1, and any other text stores 0.
      const DWORD on = *value == L"1";
      ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
    } else {
      ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                       static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(key);
  }

 private:
  static constexpr const wchar_t* kNames[] = {L"ProxyEnable", L"ProxyServer", L"ProxyOverride", L"AutoConfigURL"};
  // DWORDs come back as "1" or "0", which Set can write back as they are. Text is read into a
  // buffer one character longer than the size the first call reports, then cut at its first null.
  static std::optional<std::wstring> Read(const wchar_t* name) {
    DWORD type = 0, size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS)
      return std::nullopt;
    if (type == REG_DWORD) {
      DWORD value = 0;
      size = sizeof value;
      ::RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
      return value ? L"1" : L"0";
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    ::RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, value.data(), &size);
    value.resize(value.find(L'\0'));
    return value;
  }
  std::vector<std::pair<const wchar_t*, std::optional<std::wstring>>> saved_;
};

// Keeps whatever body arrives and never fails a write.
class Body : public TransportSink {
 public:
  Taken OnBody(const char* data, size_t size) override {
    body.append(data, size);
    return Taken::All;
  }
  std::string body;
};

// The update server is reached by a name that does not resolve: only the
// proxy knows it.
TEST(SystemProxy, TheUsersInternetSettingsAreTheUpdateChecksWayOut) {
  // Each server gives every request the same answer, so the body alone shows which one was
  // reached.
  LoopbackServer proxy([](const test::RecordedRequest&) { return Answer{HttpReply(200, "OK", "via the proxy")}; });
  LoopbackServer direct([](const test::RecordedRequest&) { return Answer{HttpReply(200, "OK", "direct")}; });
  const std::wstring at = L"127.0.0.1:" + std::to_wstring(proxy.Port());
  // A .invalid name never resolves, so only a proxy can fetch this address; a direct attempt
  // fails.
  const std::string hidden = "http://updates.kestrum-nowhere.invalid/updateinfo.inf";
  struct Case {
    const char* name;
    std::optional<std::wstring> enable, server, bypass;
    std::string url;
    ProxyMode mode;
    const char* body;  // nullptr: the transfer fails
  };
  const Case cases[] = {
      {"a proxy for every scheme", L"1", at, std::nullopt, hidden, ProxyMode::Environment, "via the proxy"},
      {"a proxy per scheme", L"1", L"https=127.0.0.1:1;http=" + at, std::nullopt, hidden, ProxyMode::Environment,
       "via the proxy"},
      {"a host the exceptions name", L"1", at, L"*.example;127.0.0.1;<local>", direct.BaseUrl() + "/x",
       ProxyMode::Environment, "direct"},
      {"the proxy switched off", L"0", at, std::nullopt, hidden, ProxyMode::Environment, nullptr},
      {"the photo service's client", L"1", at, std::nullopt, direct.BaseUrl() + "/x", ProxyMode::None, "direct"},
  };
  InternetSettings settings;
  // AutoConfigURL is removed for the whole test, so only the three values set in each case are in
  // play.
  settings.Set(L"AutoConfigURL", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.Set(L"ProxyEnable", c.enable);
    settings.Set(L"ProxyServer", c.server);
    settings.Set(L"ProxyOverride", c.bypass);
    HttpTransport transport;
    TransportRequest request;
    request.url = c.url;
    request.proxy.mode = c.mode;
    request.limits.connectTimeout = 5s;
    request.limits.idleTimeout = 5s;
    Body sink;
    const TransportResult result = transport.Perform(request, sink);
    if (!c.body) {
      EXPECT_FALSE(result.Completed());
      continue;
    }
    ASSERT_TRUE(result.Completed()) << result.detail;
    EXPECT_EQ(sink.body, c.body);
  }
  // The proxy was asked for the hidden name by its whole address.
  const auto asked = proxy.Requests();
  // Exactly two requests reach the proxy, from the two cases that went through it; the exception,
  // the switched-off proxy and ProxyMode::None all bypass it.
  ASSERT_EQ(asked.size(), 2u);
  // Through a proxy, the request line carries the whole URL rather than just its path.
  EXPECT_EQ(asked[0].RequestLine(), "GET " + hidden + " HTTP/1.1");
}

}  // namespace
}  // namespace kestrum::platform
