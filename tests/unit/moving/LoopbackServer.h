#pragma once
// A raw-socket HTTP listener on 127.0.0.1 for the wire tests. It records every
// request byte for byte (no parsing library in between that could normalise
// what the client sent) and answers with whatever bytes the test scripts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
    if (pipe(wake_) != 0) throw std::runtime_error("pipe");
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~LoopbackServer() {
    (void)!write(wake_[1], "x", 1);  // never drained: wakes every waiting thread
    acceptor_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(connections_);
    }
    for (auto& t : threads) t.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
  }

  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<RecordedRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits until fd is readable; false when the server shuts down or time is up.
  bool WaitReadable(int fd, int timeoutMs = -1) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) return false;
    return !(fds[1].revents & POLLIN) && fds[0].revents;
  }

  void AcceptLoop() {
    int number = 0;
    while (WaitReadable(listener_)) {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd, n = ++number] { Serve(fd, n); });
    }
  }

  static bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  void Serve(int fd, int connection) {
    std::string pending;
    char buffer[65536];
    auto readMore = [&] {
      if (!WaitReadable(fd)) return false;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      pending.append(buffer, static_cast<size_t>(n));
      return true;
    };
    for (;;) {
      size_t end;
      while ((end = pending.find("\r\n\r\n")) == std::string::npos)
        if (!readMore()) return Close(fd);
      RecordedRequest request;
      request.connection = connection;
      request.head = pending.substr(0, end);
      pending.erase(0, end + 4);
      const std::string length = request.Header("Content-Length");
      const size_t bodySize = length.empty() ? 0 : std::stoul(length);
      while (pending.size() < bodySize)
        if (!readMore()) return Close(fd);
      request.body = pending.substr(0, bodySize);
      pending.erase(0, bodySize);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const Answer answer = handler_(request);
      if (!WriteAll(fd, answer.bytes)) return Close(fd);
      switch (answer.then) {
        case Answer::Then::Close:
          return Close(fd);
        case Answer::Then::KeepAlive:
          continue;
        case Answer::Then::Hang:
          while (readMore()) {
          }
          return Close(fd);
        case Answer::Then::Drip:
          for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            poll(fds, 2, 50);
            if (fds[1].revents) break;  // shutting down
            char c;
            if (fds[0].revents && recv(fd, &c, 1, 0) <= 0) break;  // the client went away
            if (!WriteAll(fd, "x")) break;
          }
          return Close(fd);
      }
    }
  }

  static void Close(int fd) { close(fd); }

  Handler handler_;
  int wake_[2] = {-1, -1};
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace kestrum::test
