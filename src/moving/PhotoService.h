#pragma once
// What the move needs from the photo service, and nothing about the wire.
// The HTTP client implements it; tests use a scripted fake. Every text is GBK.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

// The fields of one analysis request, already chosen by the caller.
struct AnalysisRequest {
  std::string description;  // the item's description as it stands now
  std::string sitetype;     // "2" with "allsite", otherwise "1"
  std::string sites;        // "allsite" or album ids joined by ";"
  std::string session;      // sessionId
};

// A picture to upload from a local file.
struct LocalPicture {
  std::filesystem::path file;  // where to read it, in the file system's own encoding
  std::string wireName;        // the "filename" parameter: the address without "file:///", GBK, unchanged
};

// What came back from one download or upload.
struct TransferOutcome {
  // No reply could be used: no connection, a broken one, an HTTP error status,
  // a reply that could not be handled, or a transfer cut short by Stop().
  bool transportFailure = false;
  // The reply as its error element reads: "" no error, "000" unreadable
  // reply, otherwise the service's code.
  std::string code;
  // The service's message; the whole reply text with "000"; the client's
  // failure text with a transport failure.
  std::string message;
  // With an empty code: the reply's new address, when it had one.
  std::optional<std::string> newAddress;

  static TransferOutcome Failure(std::string text) { return {true, {}, std::move(text), std::nullopt}; }
  static TransferOutcome Error(std::string code, std::string message) {
    return {false, std::move(code), std::move(message), std::nullopt};
  }
  static TransferOutcome Moved(std::optional<std::string> address) { return {false, {}, {}, std::move(address)}; }
};

// One HTTP client for the pictures of one item: its cookies live as long as
// this object, and every request still opens its own connection.
class TransferClient {
 public:
  virtual ~TransferClient() = default;
  // Has the service fetch the picture at this address.
  virtual TransferOutcome Download(const std::string& url) = 0;
  // Sends the local file; a file that cannot be read is a transport failure.
  virtual TransferOutcome Upload(const LocalPicture& picture) = 0;
};

// What one analysis gave.
struct AnalysisOutcome {
  // The addresses in the service's order; nullopt when the exchange failed
  // or the reply could not be read.
  std::optional<std::vector<std::string>> addresses;
  // A stop code the reply carried ("30010", "30019", "50120") and its
  // message: the account can move nothing more, so the run must end.
  std::string stopCode;
  std::string stopMessage;
  // Any other error the reply carried: the item fails with it.
  std::string errorCode;
  std::string errorMessage;

  AnalysisOutcome() = default;
  AnalysisOutcome(std::nullopt_t) {}
  AnalysisOutcome(std::vector<std::string> list) : addresses(std::move(list)) {}
  static AnalysisOutcome Stop(std::string code, std::string message) {
    AnalysisOutcome o;
    o.stopCode = std::move(code);
    o.stopMessage = std::move(message);
    return o;
  }
  static AnalysisOutcome Error(std::string code, std::string message) {
    AnalysisOutcome o;
    o.errorCode = std::move(code);
    o.errorMessage = std::move(message);
    return o;
  }
};

class PhotoService {
 public:
  virtual ~PhotoService() = default;

  // The pictures to move, a stop code, or another error of the service.
  virtual AnalysisOutcome Analyse(const AnalysisRequest& request) = 0;

  // A fresh client for one item's pictures, released after its last picture.
  virtual std::unique_ptr<TransferClient> OpenTransferClient(const std::string& sessionId) = 0;

  // Safe from any thread: cuts short the exchange in flight and makes every
  // later one fail at once as a transport failure. There is no way back.
  virtual void Stop() = 0;
};

}  // namespace kestrum
