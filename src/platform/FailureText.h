#pragma once
// What went wrong on the network or the disk, told to the seller in Chinese:
// one sentence per kind of failure, followed by the technical detail for
// whoever has to look into it. The program's own fixed texts stay as they are;
// this only replaces the bare English of libcurl and the C library.

#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrum::platform {

enum class FailureKind {
  Refused,           // nobody listens at the address
  TimedOut,          // no answer in time
  NameNotFound,      // the host name does not resolve
  ConnectionReset,   // the connection broke off
  Tls,               // the certificate or the secure connection failed
  CannotCreateFile,  // no such folder, no permission, read-only
  DiskFull,
  Network,   // any other failure of an exchange
  File,      // any other failure of a file
  Stopped,   // the transfer was stopped on purpose
  Proxy,     // the proxy cannot be found or reached, or refused to connect
  HeldOpen,  // another program holds the file open (a spreadsheet showing it)
};

// The kind of a failed file operation by its errno.
FailureKind FileFailureKind(int err);

// The sentence for the kind, then "详细信息：" and the detail (GBK in and out).
std::string DescribeFailure(FailureKind kind, std::string_view detail);

// A sentence followed by "详细信息：" and the detail, or the sentence alone
// when there is no detail (GBK).
std::string WithDetail(std::string_view sentence, std::string_view detail);

// An error whose what() is already the seller's text (UTF-8, like every
// what() of the core), so whoever shows it shows Chinese.
class FailureError : public std::runtime_error {
 public:
  FailureError(FailureKind kind, std::string_view detailUtf8);
  FailureKind kind() const { return kind_; }

 private:
  FailureKind kind_;
};

}  // namespace kestrum::platform
