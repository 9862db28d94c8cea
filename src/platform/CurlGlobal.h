#pragma once
// libcurl's process-wide set-up, done once by whichever client comes first.

#include <curl/curl.h>

#include <mutex>

namespace kestrum::platform {

inline void InitCurlOnce() {
  // curl_global_init is not thread-safe itself; clients are made on several threads.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace kestrum::platform
