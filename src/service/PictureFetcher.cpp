/*
 * Fetches one picture over HTTP or HTTPS. The address is first normalised: "&amp;" becomes "&" and
 * any fragment is dropped. Its scheme and host are then checked against the allow list, and a
 * single GET is sent with redirects and keep-alive off and all three time-outs set. The response
 * callback checks the status and Content-Length before any body is read, and the content callback
 * stops once the running total would pass maxBytes. Each failure, thrown exceptions included,
 * comes back as a FetchResult outcome with a detail text.
 */
#include "service/PictureFetcher.h"

#include <httplib.h>

#include <algorithm>

namespace kestrum::service {

namespace {

// ASCII-only lowering, so the result does not depend on the locale, and bytes outside ASCII pass
// through unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  // Searching resumes behind the inserted text, so the replacement is never rescanned: "&amp;amp;"
  // becomes "&amp;", not "&".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Percent-encodes what may not stand in a request target; existing escapes stay.
std::string RequestTarget(std::string_view pathAndQuery) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : pathAndQuery) {
    // Controls, space, DEL, bytes above 0x7F and the listed characters are escaped; "%" is not
    // escaped, so "/a%20b c" becomes "/a%20b%20c".
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
        c == '|' || c == '}') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  // A target that is empty or starts with "?" gets a leading "/", so "?id=3" is sent as "/?id=3".
  return out.empty() || out[0] != '/' ? "/" + out : out;
}

}  // namespace

FetchResult FetchPicture(std::string_view rawAddress, const FetchLimits& limits) {
  std::string address = Replace(std::string(rawAddress), "&amp;", "&");
  if (size_t hash = address.find('#'); hash != std::string::npos) address.resize(hash);
  std::string lower = LowerCopy(address);
  std::string scheme;
  if (lower.starts_with("http://"))
    scheme = "http://";
  else if (lower.starts_with("https://"))
    scheme = "https://";
  else
    return {FetchResult::Outcome::NotAllowed, {}, "only http and https addresses can be fetched"};

  size_t hostStart = scheme.size();
  size_t hostEnd = address.find_first_of("/?", hostStart);
  if (hostEnd == std::string::npos) hostEnd = address.size();
  std::string authority = address.substr(hostStart, hostEnd - hostStart);
  // A "@" would put user information in front of the host, so it is refused rather than parsed.
  if (authority.empty() || authority.find('@') != std::string::npos)
    return {FetchResult::Outcome::NotAllowed, {}, "no host, or a user name in the address"};
  std::string host = LowerCopy(authority);
  if (host.starts_with("[")) {
    // A bracketed IPv6 literal keeps its brackets and loses any port after "]"; other hosts lose
    // everything from the first ":".
    host = host.substr(0, host.find(']') == std::string::npos ? host.size() : host.find(']') + 1);
  } else if (size_t colon = host.find(':'); colon != std::string::npos) {
    host.resize(colon);
  }
  bool allowed = false;
  // Entries are lowered here too, so the list matches whatever its case; "*" allows every host,
  // and an empty list allows none.
  for (const auto& h : limits.allowHosts) allowed = allowed || h == "*" || LowerCopy(h) == host;
  if (!allowed) return {FetchResult::Outcome::NotAllowed, {}, "host " + host + " is not allowed"};
  // The raw authority, port included, goes into the client's base address below, so control, space
  // and non-ASCII bytes are refused here.
  for (char c : authority)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      return {FetchResult::Outcome::NotAllowed, {}, "bad host"};

  FetchResult result{FetchResult::Outcome::Failed, {}, {}};
  try {
    httplib::Client client(scheme + authority);
    client.set_follow_location(false);
    client.set_connection_timeout(limits.timeoutSeconds, 0);
    client.set_read_timeout(limits.timeoutSeconds, 0);
    client.set_write_timeout(limits.timeoutSeconds, 0);
    client.set_keep_alive(false);
    bool tooLarge = false;
    int status = 0;
    // Only the part after the authority is sent as the request target, percent-encoded by
    // RequestTarget.
    auto response = client.Get(
        RequestTarget(std::string_view(address).substr(hostEnd)),
        [&](const httplib::Response& r) {
          status = r.status;
          // Returning false from this handler stops the transfer before any body byte is read.
          if (r.status != 200) return false;
          if (r.has_header("Content-Length")) {
            const std::string& length = r.get_header_value("Content-Length");
            // At most 19 digits always fit in uint64_t, so stoull cannot overflow; the leading "0"
            // lets an empty value parse as 0.
            if (length.size() > 19 || std::stoull("0" + length) > limits.maxBytes) {
              tooLarge = true;
              return false;
            }
          }
          return true;
        },
        [&](const char* data, size_t size) {
          // The running total is checked before appending, so a body without Content-Length, or
          // with a wrong one, is still bounded by maxBytes.
          if (result.bytes.size() + size > limits.maxBytes) {
            tooLarge = true;
            return false;
          }
          result.bytes.append(data, size);
          return true;
        });
    // TooLarge is checked first because aborting the read also leaves response holding an error; a
    // non-200 status comes next so its code is reported instead of a cancellation.
    if (tooLarge) return {FetchResult::Outcome::TooLarge, {}, "larger than " + std::to_string(limits.maxBytes)};
    if (status != 0 && status != 200)
      return {FetchResult::Outcome::Failed, {}, "HTTP status " + std::to_string(status)};
    if (!response) return {FetchResult::Outcome::Failed, {}, httplib::to_string(response.error())};
    result.outcome = FetchResult::Outcome::Fetched;
    return result;
  } catch (const std::exception& e) {
    // This covers exceptions thrown by the client and by stoull.
    return {FetchResult::Outcome::Failed, {}, e.what()};
  }
}

}  // namespace kestrum::service
