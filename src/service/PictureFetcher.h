#pragma once
// Fetching a picture by its address: a plain HTTP(S) GET to that address and
// nowhere else, limited to the configured hosts, without following
// redirects, with time-outs and a bound on the size it will read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::service {

struct FetchResult {
  enum class Outcome { Fetched, NotAllowed, Failed, TooLarge } outcome;
  std::string bytes;
  std::string detail;  // for the log and the error message
};

struct FetchLimits {
  std::vector<std::string> allowHosts;  // lower-case host names; "*" allows any
  uint64_t maxBytes = 0;
  int timeoutSeconds = 10;
};

// Addresses come as written in a description: "&amp;" is read as "&", spaces
// and bytes outside ASCII are percent-encoded as they are, a fragment is dropped.
FetchResult FetchPicture(std::string_view address, const FetchLimits& limits);

}  // namespace kestrum::service
