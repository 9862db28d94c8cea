#include "moving/HttpPhotoService.h"

#include "moving/ServiceReplies.h"
#include "moving/ServiceRequests.h"

namespace kestrum {
namespace {

TransferOutcome ReadTransferReply(const ServiceReply& reply) {
  if (!reply.delivered) return TransferOutcome::Failure(reply.failure);
  ErrorObject error = ParseErrorReply(reply.text);
  if (!error.code.empty()) return TransferOutcome::Error(std::move(error.code), std::move(error.message));
  // A page from something between us and the service, or half a reply: the
  // picture has not moved, whatever its missing image element suggests.
  if (IsForeignOrCutReply(reply.text)) return TransferOutcome::Error(std::string(kUnreadableReplyCode), reply.text);
  NewAddress address = ReadNewAddress(reply.text);
  // The service did answer: asking again at once would only get the same.
  if (!address.ok)
    return TransferOutcome::Error(std::string(kUnreadableReplyCode), UnreadableReplyReason(reply.text, address));
  return TransferOutcome::Moved(std::move(address.address));
}

class HttpTransferClient : public TransferClient {
 public:
  HttpTransferClient(const std::string& baseUrl, const std::string& sessionId, const HttpOptions& options,
                     std::stop_token stop)
      : client_(options, stop), baseUrl_(baseUrl), sessionId_(sessionId) {}

  TransferOutcome Download(const std::string& url) override {
    return ReadTransferReply(RequestDownload(client_, baseUrl_, sessionId_, url));
  }

  TransferOutcome Upload(const LocalPicture& picture) override {
    return ReadTransferReply(RequestUpload(client_, baseUrl_, sessionId_, picture.wireName));
  }

 private:
  HttpClient client_;
  std::string baseUrl_;
  std::string sessionId_;
};

}  // namespace

HttpPhotoService::HttpPhotoService(std::string baseUrl, HttpOptions options)
    : baseUrl_(std::move(baseUrl)), options_(options) {}

AnalysisOutcome HttpPhotoService::Analyse(const AnalysisRequest& request) {
  if (request.description.empty()) return std::nullopt;
  HttpClient client(options_, stop_.get_token());
  const ServiceReply reply = RequestAnalysis(client, baseUrl_, request.sites, request.session, request.description);
  if (!reply.delivered) return std::nullopt;
  // An expired session or a suspended account must end the run, not pass
  // every remaining item off as one without pictures.
  ErrorObject error = ParseErrorReply(reply.text);
  if (IsStopCode(error.code)) return AnalysisOutcome::Stop(std::move(error.code), std::move(error.message));
  // An error element that reads as "000" is an error like any other: the
  // item fails with it, rather than passing for one without pictures.
  // The whole reply is looked at once more only then, not for every list.
  if (error.code == kUnreadableReplyCode) {
    if (const ReplyFault whole = WholeReplyFault(reply.text); whole != ReplyFault::NotXml) {
      if (error.message != reply.text) return AnalysisOutcome::Error(std::move(error.code), std::move(error.message));
      // An error element cut short says so rather than that it cannot be read.
      const ReplyFault why = whole == ReplyFault::None ? ReplyFault::UnreadableError : whole;
      return AnalysisOutcome::Error(std::move(error.code), UnreadableReplyReason(reply.text, {false, {}, why}));
    }
  }
  // Any other error of the service (an album it does not know, say) fails
  // the item with the service's word instead of passing it off as empty.
  if (!error.code.empty() && error.code != kUnreadableReplyCode)
    return AnalysisOutcome::Error(std::move(error.code), std::move(error.message));
  // A reply that arrived but cannot be read ("Service busy", an empty body, a
  // portal's page, half a list) is no network failure: the item fails at once
  // with the reason, and the repair can ask again.
  AnalysisList list = ReadAnalysisList(reply.text);
  if (!list.ok)
    return AnalysisOutcome::Error(std::string(kUnreadableReplyCode), UnreadableReplyReason(reply.text, list));
  return std::move(list.addresses);
}

std::unique_ptr<TransferClient> HttpPhotoService::OpenTransferClient(const std::string& sessionId) {
  return std::make_unique<HttpTransferClient>(baseUrl_, sessionId, options_, stop_.get_token());
}

void HttpPhotoService::Stop() {
  stop_.request_stop();
}

}  // namespace kestrum
