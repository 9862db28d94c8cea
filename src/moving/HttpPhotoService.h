#pragma once
// The move's view of the photo service, carried out over HTTP.

#include <stop_token>
#include <string>

#include "moving/HttpClient.h"
#include "moving/PhotoService.h"

namespace kestrum {

class HttpPhotoService : public PhotoService {
 public:
  explicit HttpPhotoService(std::string baseUrl, HttpOptions options = {});

  AnalysisOutcome Analyse(const AnalysisRequest& request) override;
  std::unique_ptr<TransferClient> OpenTransferClient(const std::string& sessionId) override;
  void Stop() override;

 private:
  std::string baseUrl_;
  HttpOptions options_;
  std::stop_source stop_;  // every client made here listens to it
};

}  // namespace kestrum
