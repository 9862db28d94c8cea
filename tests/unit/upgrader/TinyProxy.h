/*
 * Runs tinyproxy as a child process for a test, listening on a free loopback port. The constructor
 * takes a port from FreePort, writes a config file into `folder` (with a BasicAuth line only when
 * `user` is not empty), spawns the program and then polls Accepts every 10 ms, up to 2000 times
 * (about 20 seconds). The destructor sends SIGTERM and waits for the child, so nothing is left
 * running after the test. Program returns the first executable of two fixed paths, or an empty
 * string.
 */
#pragma once
// Debian's tinyproxy, started by a test on a free loopback port, with or
// without basic authentication. Tests skip when it is not installed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace kestrum::test {

class TinyProxy {
 public:
  // Tried in order; the first executable path wins, and an empty string means neither exists.
  static std::string Program() {
    for (const char* path : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"})
      if (::access(path, X_OK) == 0) return path;
    return {};
  }

  TinyProxy(const std::filesystem::path& folder, const std::string& user = {}, const std::string& password = {}) {
    port_ = FreePort();
    const std::filesystem::path config = folder / "tinyproxy.conf";
    std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
                          << "LogLevel Critical\n"
                          << (user.empty() ? std::string() : "BasicAuth " + user + " " + password + "\n");
    const std::string program = Program();
    const std::string configText = config.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-d"), const_cast<char*>("-c"),
                    const_cast<char*>(configText.c_str()), nullptr};
    // A failed spawn sets pid_ to -1, which skips both the readiness loop and the destructor's
    // kill.
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // Ready once it accepts a connection; a proxy that never comes up fails
    // the test at its first request.
    for (int i = 0; i < 2000 && pid_ > 0 && !Accepts(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // waitpid reaps the child after SIGTERM so it does not outlive the test as a zombie.
  ~TinyProxy() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  int Port() const { return port_; }

 private:
  // Binding to port 0 (the zeroed sin_port) makes the kernel pick a free port; getsockname reads
  // it back, and the socket is closed before tinyproxy binds that port.
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

  bool Accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
  }

  int port_ = 0;
  // Stays -1 unless posix_spawn succeeded.
  pid_t pid_ = -1;
};

}  // namespace kestrum::test
