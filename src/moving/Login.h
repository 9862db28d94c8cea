#pragma once
// Logging in to the photo service on a worker thread. Success stores the
// session, the account's albums and the replacement address in the run
// tables and then reports "login done"; every failure ends in one error
// message for the seller.

#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "moving/HttpClient.h"
#include "package/RunTables.h"

namespace kestrum {

// What the login reports to the screen; called on the login thread.
class LoginView {
 public:
  virtual ~LoginView() = default;
  // The error box "错误"; message is GBK.
  virtual void ShowLoginError(const std::string& message) = 0;
  // The tables hold the new session and albums.
  virtual void LoginDone() = 0;
};

// Result codes handed to the callback.
inline constexpr int kLoginReplied = 0;
inline constexpr int kLoginFailed = 1;

// Reads the outcome of one login into the tables. Returns false with the
// failure's message when the reply could not be read completely (what was
// read before stays stored); the caller then calls it again with
// kLoginFailed and that message, which shows it.
bool LoginCallback(int resultCode, std::string_view text, RunTables& tables, LoginView& view, std::string& failure);

// Runs logins, one thread per request. Two logins that finish together take
// turns on the tables. Destroying the runner stops logins still in flight
// and waits for their threads.
class LoginRunner {
 public:
  LoginRunner(RunTables& tables, LoginView& view, std::string baseUrl, HttpOptions options = {});
  ~LoginRunner();
  LoginRunner(const LoginRunner&) = delete;
  LoginRunner& operator=(const LoginRunner&) = delete;

  // userName and password are GBK, as typed. A login started later makes
  // the answers of earlier ones count for nothing.
  void Start(std::string userName, std::string password);

  // The answers of logins still in flight count for nothing: they neither
  // touch the tables nor reach the screen. Once this returns, no such login
  // writes the tables any more.
  void CancelPending();

  // Held while reading what logins write (the albums, the session), since
  // another login may be finishing meanwhile.
  std::unique_lock<std::mutex> LockTables() { return std::unique_lock(tablesMutex_); }

  // The body of one login thread: request, callback, and the failure path.
  void Execute(const std::string& userName, const std::string& password, std::stop_token stop);

 private:
  void Run(const std::string& userName, const std::string& password, std::stop_token stop, uint64_t ticket);

  RunTables& tables_;
  LoginView& view_;
  std::string baseUrl_;
  HttpOptions options_;
  std::mutex tablesMutex_;
  uint64_t generation_ = 0;  // under tablesMutex_: the login whose answer counts
  std::mutex threadsMutex_;
  std::vector<std::jthread> threads_;
};

}  // namespace kestrum
