#pragma once
// The few socket calls the loopback test servers make, the same on POSIX and
// on Winsock, so the hostile-server tables run on both systems.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace kestrum::test::net {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
using PollFd = WSAPOLLFD;

// Winsock must be started before the first socket; the tests' servers may
// come before anything in the product has done so.
inline const bool kStarted = [] {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
inline int PollSockets(PollFd* fds, unsigned long count, int timeoutMs) { return WSAPoll(fds, count, timeoutMs); }
inline void Close(Socket s) { closesocket(s); }
inline void ShutdownBoth(Socket s) { shutdown(s, SD_BOTH); }
inline constexpr int kNoSignal = 0;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
using PollFd = pollfd;
inline int PollSockets(PollFd* fds, unsigned long count, int timeoutMs) { return poll(fds, count, timeoutMs); }
inline void Close(Socket s) { close(s); }
inline void ShutdownBoth(Socket s) { shutdown(s, SHUT_RDWR); }
inline constexpr int kNoSignal = MSG_NOSIGNAL;  // a client gone away is an error, not a SIGPIPE
#endif

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<unsigned short>(port));
  return addr;
}

// A listening socket on a free port of 127.0.0.1, or kNoSocket.
inline Socket Listen(int backlog, int& port) {
  const Socket s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == kNoSocket) return kNoSocket;
  sockaddr_in addr = LoopbackAddress(0);
  socklen_t len = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, backlog) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    Close(s);
    return kNoSocket;
  }
  port = ntohs(addr.sin_port);
  return s;
}

inline Socket Accept(Socket listener) { return accept(listener, nullptr, nullptr); }

// Starts a connection to 127.0.0.1:port without waiting for it to be accepted.
inline Socket ConnectWithoutWaiting(int port) {
  const Socket s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == kNoSocket) return kNoSocket;
#ifdef _WIN32
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
#else
  fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
#endif
  const sockaddr_in addr = LoopbackAddress(port);
  (void)connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  return s;
}

inline long Receive(Socket s, char* buffer, size_t size) {
  return static_cast<long>(recv(s, buffer, static_cast<int>(size), 0));
}

inline bool SendAll(Socket s, std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = static_cast<long>(send(s, bytes.data(), static_cast<int>(bytes.size()), kNoSignal));
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

inline bool WouldBlock() {
#ifdef _WIN32
  return WSAGetLastError() == WSAEWOULDBLOCK;
#else
  return errno == EAGAIN || errno == EWOULDBLOCK;
#endif
}

inline void SetBlocking(Socket s, bool blocking) {
#ifdef _WIN32
  u_long on = blocking ? 0 : 1;
  ioctlsocket(s, FIONBIO, &on);
#else
  const int flags = fcntl(s, F_GETFL);
  fcntl(s, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
#endif
}

// Like SendAll, but gives up as soon as `bell` turns readable: a blocking
// send of a large answer to a client that stopped reading would otherwise
// hold its thread, and the server's shutdown, until the system notices the
// client is gone (Wine does not always notice).
inline bool SendAllUnless(Socket s, std::string_view bytes, Socket bell) {
  // Not blocking while it sends: writable means room for some bytes, not for
  // all of them.
  SetBlocking(s, false);
  struct Restore {
    Socket s;
    ~Restore() { SetBlocking(s, true); }
  } restore{s};
  while (!bytes.empty()) {
    PollFd fds[2] = {{s, POLLOUT, 0}, {bell, POLLIN, 0}};
    if (PollSockets(fds, 2, -1) <= 0 || fds[1].revents != 0) return false;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    if (!(fds[0].revents & POLLOUT)) continue;
    const size_t piece = std::min<size_t>(bytes.size(), 1 << 20);
    const long n = static_cast<long>(send(s, bytes.data(), static_cast<int>(piece), kNoSignal));
    if (n < 0 && WouldBlock()) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A connected pair whose reading end turns readable, for good, once Ring()
// is called: wakes every thread of a server waiting on its sockets. A socket
// rather than a pipe, as Winsock waits on sockets only.
class Bell {
 public:
  Bell() {
    int port = 0;
    const Socket listener = Listen(1, port);
    if (listener == kNoSocket) throw std::runtime_error("cannot listen on 127.0.0.1");
    ring_ = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = LoopbackAddress(port);
    if (ring_ == kNoSocket || connect(ring_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        (heard_ = Accept(listener)) == kNoSocket) {
      Close(listener);
      throw std::runtime_error("cannot connect on 127.0.0.1");
    }
    Close(listener);
  }
  ~Bell() {
    Close(ring_);
    Close(heard_);
  }
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;

  void Ring() { SendAll(ring_, "x"); }  // never read: stays readable
  Socket Heard() const { return heard_; }

 private:
  Socket ring_ = kNoSocket;
  Socket heard_ = kNoSocket;
};

}  // namespace kestrum::test::net
