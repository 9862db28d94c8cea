// What the photo-service client costs per request over a bare libcurl loop
// sending the same bytes: 2,000 download requests to a loopback service, each
// on a new connection, both ways, interleaved in rounds so that machine noise
// hits both alike. Prints the ratio client / bare.

#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "moving/FormEncoding.h"
#include "moving/ServiceReplies.h"
#include "moving/ServiceRequests.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both loops send this same address, so their request bodies match. PercentEncode turns its '?',
// '=' and '&' into escapes inside the form field.
constexpr const char* kPicture = "http://img.example/shop/a.jpg?w=1&h=2";

// This is the libcurl write callback. It appends each chunk of size*count bytes to the std::string
// passed as out and returns the full count, because libcurl treats any other return value as an
// error and aborts the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The handle, headers and body are built before the clock starts, and cleanup runs after it stops,
// so the returned seconds cover only the transfers.
double BareLoop(const std::string& baseUrl, int requests) {
  const std::string url = baseUrl + std::string(kestrum::kDownloadPath);
  const std::string body = kestrum::FormBody({{"session", "S1"}, {"image", kestrum::PercentEncode(kPicture)}});
  curl_slist* headers = nullptr;
  // An empty "Expect:" entry stops libcurl from adding an Expect header of its own to the POST.
  for (const char* h :
       {"User-Agent: Mozilla/3.0 (compatible; Indy Library)", "Accept: text/html, */*", "Accept-Encoding: identity",
        "Connection: keep-alive", "Content-Type: application/x-www-form-urlencoded", "Expect:"})
    headers = curl_slist_append(headers, h);
  CURL* easy = curl_easy_init();
  std::string reply;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  // HTTP/1.0 together with FORBID_REUSE makes each perform open a new connection.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  // An empty proxy string turns off proxy use, including any proxy taken from environment
  // variables.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  const auto start = Clock::now();
  size_t ok = 0;
  for (int i = 0; i < requests; ++i) {
    reply.clear();
    // reply is cleared first because Collect only appends. A request counts as ok only when the
    // transfer succeeds and the reply text yields a new address.
    if (curl_easy_perform(easy) == CURLE_OK) ok += kestrum::ReadNewAddress(kestrum::ReadReplyText(reply)).ok;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  // Failures are only reported on stderr; the time is still returned and used in the ratio.
  if (ok != static_cast<size_t>(requests))
    std::fprintf(stderr, "bare loop: %zu of %d requests failed\n", requests - ok, requests);
  return seconds;
}

double ClientLoop(const std::string& baseUrl, int requests) {
  // The client is constructed before the clock starts, so its setup cost is outside the
  // measurement.
  kestrum::HttpClient client;  // one client for an item's pictures, as the worker uses it
  const auto start = Clock::now();
  size_t ok = 0;
  for (int i = 0; i < requests; ++i) {
    const kestrum::ServiceReply reply = kestrum::RequestDownload(client, baseUrl, "S1", kPicture);
    // An undelivered reply adds nothing to ok, and a delivered one must still parse to a new
    // address.
    if (reply.delivered) ok += kestrum::ReadNewAddress(reply.text).ok;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (ok != static_cast<size_t>(requests))
    std::fprintf(stderr, "client: %zu of %d requests failed\n", requests - ok, requests);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // The count is not checked; a non-numeric argument makes atoi return 0, and no requests are
  // sent.
  const int requests = argc > 1 ? std::atoi(argv[1]) : 2000;
  // A service on loopback; KESTRUM_BENCH_SERVICE points the run at another one
  // (for example the stand-in) instead.
  std::string baseUrl = std::getenv("KESTRUM_BENCH_SERVICE") ? std::getenv("KESTRUM_BENCH_SERVICE") : "";
  httplib::Server server;
  std::thread serving;
  // The local server is started only when the environment variable is unset or empty. Its handler
  // ignores the request and always answers with the same XML holding one image address.
  if (baseUrl.empty()) {
    server.Post(std::string(kestrum::kDownloadPath), [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><image>http://new.example/1.jpg</image></r>",
                      "text/xml");
    });
    // Binding to a free port before the thread starts means the port is known at once, and
    // requests cannot arrive before the socket exists.
    const int port = server.bind_to_any_port("127.0.0.1");
    serving = std::thread([&] { server.listen_after_bind(); });
    baseUrl = "http://127.0.0.1:" + std::to_string(port);
  }

  // curl is initialised once, before either loop creates an easy handle.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // 50 warm-up requests each way; their times are discarded.
  ClientLoop(baseUrl, 50);  // warm-up
  BareLoop(baseUrl, 50);
  const int rounds = 4;
  double bare = 0, client = 0;
  // Bare and client runs alternate within each round. The count per round uses integer division:
  // 1001 requests give 250 per round, so 1000 in all, which is why the printout uses requests /
  // rounds * rounds.
  for (int r = 0; r < rounds; ++r) {
    bare += BareLoop(baseUrl, requests / rounds);
    client += ClientLoop(baseUrl, requests / rounds);
  }
  std::printf("client %d download requests: bare libcurl %.3f s, client %.3f s, ratio %.2f (goal <= 1.3)\n",
              requests / rounds * rounds, bare, client, client / bare);

  // The thread is joinable only if the local server was started. stop makes listen_after_bind
  // return, so the join does not hang.
  if (serving.joinable()) {
    server.stop();
    serving.join();
  }
  return 0;
}
