#include "moving/Login.h"

#include <optional>

#include "moving/ServiceReplies.h"
#include "moving/ServiceRequests.h"

namespace kestrum {

bool LoginCallback(int resultCode, std::string_view text, RunTables& tables, LoginView& view, std::string& failure) {
  // The result code is not looked at: a failure's message is no XML, so it
  // reads as an unreadable reply whose message is the text itself.
  (void)resultCode;
  const ErrorObject error = ParseErrorReply(text);
  if (!error.code.empty()) {
    view.ShowLoginError(error.message);
    return true;
  }
  const ReplyRead read = ParseLoginReply(text, tables);
  if (!read.ok) {
    // A portal's page or half a document is named as such, with its start.
    failure = read.fault == ReplyFault::MissingValue ? read.message : UnreadableReplyReason(text, read);
    return false;
  }
  view.LoginDone();
  return true;
}

LoginRunner::LoginRunner(RunTables& tables, LoginView& view, std::string baseUrl, HttpOptions options)
    : tables_(tables), view_(view), baseUrl_(std::move(baseUrl)), options_(options) {}

LoginRunner::~LoginRunner() {
  std::lock_guard lock(threadsMutex_);
  for (auto& t : threads_) t.request_stop();
  threads_.clear();  // joins
}

void LoginRunner::Start(std::string userName, std::string password) {
  uint64_t ticket = 0;
  {
    std::lock_guard lock(tablesMutex_);
    ticket = ++generation_;
  }
  std::lock_guard lock(threadsMutex_);
  threads_.emplace_back(
      [this, ticket, userName = std::move(userName), password = std::move(password)](std::stop_token stop) {
        Run(userName, password, stop, ticket);
      });
}

void LoginRunner::CancelPending() {
  std::lock_guard lock(tablesMutex_);
  ++generation_;
}

namespace {

// Holds the outcome while the tables are locked; the screen hears of it only
// after the lock is given up, since an error box waits for the seller.
class DeferredLoginView : public LoginView {
 public:
  void ShowLoginError(const std::string& message) override { error_ = message; }
  void LoginDone() override { done_ = true; }
  void Replay(LoginView& view) const {
    if (error_) view.ShowLoginError(*error_);
    if (done_) view.LoginDone();
  }

 private:
  std::optional<std::string> error_;
  bool done_ = false;
};

}  // namespace

void LoginRunner::Execute(const std::string& userName, const std::string& password, std::stop_token stop) {
  uint64_t ticket = 0;
  {
    std::lock_guard lock(tablesMutex_);
    ticket = generation_;
  }
  Run(userName, password, stop, ticket);
}

void LoginRunner::Run(const std::string& userName, const std::string& password, std::stop_token stop,
                      uint64_t ticket) {
  HttpClient client(options_, stop);
  const ServiceReply reply = RequestLogin(client, baseUrl_, userName, password);
  if (reply.stopped) return;  // the program is closing
  DeferredLoginView outcome;
  {
    std::lock_guard lock(tablesMutex_);
    if (ticket != generation_) return;  // a later login or a page change has taken over
    std::string failure;
    if (!reply.delivered || !LoginCallback(kLoginReplied, reply.text, tables_, outcome, failure)) {
      if (!reply.delivered) failure = reply.failure;
      LoginCallback(kLoginFailed, failure, tables_, outcome, failure);
    }
  }
  outcome.Replay(view_);
}

}  // namespace kestrum
