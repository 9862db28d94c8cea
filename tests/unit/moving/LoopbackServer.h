#pragma once
// A raw-socket HTTP listener on 127.0.0.1 for the wire tests. It records every
// request byte for byte (no parsing library in between that could normalise
// what the client sent) and answers with whatever bytes the test scripts.

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LoopbackSocket.h"

namespace kestrum::test {

struct RecordedRequest {
  std::string head;  // request line and header lines, up to and without the blank line
  std::string body;
  int connection = 0;  // number of the connection it came on, from 1

  std::string RequestLine() const { return head.substr(0, head.find("\r\n")); }
  // The header lines as sent, in order.
  std::vector<std::string> HeaderLines() const {
    std::vector<std::string> lines;
    size_t at = head.find("\r\n");
    while (at != std::string::npos) {
      const size_t start = at + 2;
      at = head.find("\r\n", start);
      lines.push_back(head.substr(start, at == std::string::npos ? std::string::npos : at - start));
    }
    return lines;
  }
  // The value of the first header with that name (letter case ignored), or "".
  std::string Header(std::string_view name) const {
    for (const std::string& line : HeaderLines()) {
      if (line.size() <= name.size() || line[name.size()] != ':') continue;
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i) same = std::tolower(line[i]) == std::tolower(name[i]);
      if (same) return line.substr(line.find_first_not_of(' ', name.size() + 1));
    }
    return {};
  }
};

struct Answer {
  enum class Then {
    Close,      // write the bytes, close the connection
    KeepAlive,  // write the bytes, then wait for another request on the same connection
    Hang,       // write the bytes, then say nothing more until the client goes away
    Drip,       // write the bytes, then one byte every 50 ms until the client goes away
  };
  std::string bytes;
  Then then = Then::Close;
};

inline std::string HttpReply(int status, std::string_view reason, std::string_view body,
                             std::string_view extraHeaders = {}) {
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply += extraHeaders;
  reply += "\r\n";
  reply += body;
  return reply;
}

class LoopbackServer {
 public:
  using Handler = std::function<Answer(const RecordedRequest&)>;

  explicit LoopbackServer(Handler handler = {}) : handler_(std::move(handler)) {
    if (!handler_) handler_ = [](const RecordedRequest&) { return Answer{HttpReply(200, "OK", "<r/>")}; };
    listener_ = net::Listen(16, port_);
    if (listener_ == net::kNoSocket) throw std::runtime_error("cannot listen on 127.0.0.1");
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~LoopbackServer() {
    wake_.Ring();
    acceptor_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(connections_);
    }
    for (auto& t : threads) t.join();
    net::Close(listener_);
  }

  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<RecordedRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits until s is readable; false when the server shuts down or time is up.
  bool WaitReadable(net::Socket s, int timeoutMs = -1) const {
    net::PollFd fds[2] = {{s, POLLIN, 0}, {wake_.Heard(), POLLIN, 0}};
    if (net::PollSockets(fds, 2, timeoutMs) <= 0) return false;
    return !(fds[1].revents & POLLIN) && fds[0].revents;
  }

  void AcceptLoop() {
    int number = 0;
    while (WaitReadable(listener_)) {
      const net::Socket s = net::Accept(listener_);
      if (s == net::kNoSocket) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, s, n = ++number] { Serve(s, n); });
    }
  }

  void Serve(net::Socket s, int connection) {
    std::string pending;
    char buffer[65536];
    auto readMore = [&] {
      if (!WaitReadable(s)) return false;
      const long n = net::Receive(s, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending.append(buffer, static_cast<size_t>(n));
      return true;
    };
    for (;;) {
      size_t end;
      while ((end = pending.find("\r\n\r\n")) == std::string::npos)
        if (!readMore()) return net::Close(s);
      RecordedRequest request;
      request.connection = connection;
      request.head = pending.substr(0, end);
      pending.erase(0, end + 4);
      const std::string length = request.Header("Content-Length");
      const size_t bodySize = length.empty() ? 0 : std::stoul(length);
      while (pending.size() < bodySize)
        if (!readMore()) return net::Close(s);
      request.body = pending.substr(0, bodySize);
      pending.erase(0, bodySize);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const Answer answer = handler_(request);
      if (!net::SendAllUnless(s, answer.bytes, wake_.Heard())) return net::Close(s);
      switch (answer.then) {
        case Answer::Then::Close:
          return net::Close(s);
        case Answer::Then::KeepAlive:
          continue;
        case Answer::Then::Hang:
          while (readMore()) {
          }
          return net::Close(s);
        case Answer::Then::Drip:
          for (;;) {
            net::PollFd fds[2] = {{s, POLLIN, 0}, {wake_.Heard(), POLLIN, 0}};
            net::PollSockets(fds, 2, 50);
            if (fds[1].revents) break;  // shutting down
            char c;
            if (fds[0].revents && net::Receive(s, &c, 1) <= 0) break;  // the client went away
            if (!net::SendAll(s, "x")) break;
          }
          return net::Close(s);
      }
    }
  }

  Handler handler_;
  net::Bell wake_;
  net::Socket listener_ = net::kNoSocket;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace kestrum::test
