#pragma once
// Opening an address with the desktop's own handler (a web page in the
// browser, a chat link in its client), without waiting for it.

#include <string>

namespace kestrum::platform {

// Starts `opener` (looked up in PATH unless it holds a "/") with the address
// as its one argument, detached from us. False when it could not be started;
// what the opener then does is not reported.
bool OpenUrl(const std::string& url, const std::string& opener = "xdg-open");

}  // namespace kestrum::platform
