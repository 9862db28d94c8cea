#include "moving/ServiceRequests.h"

#include <fstream>
#include <iterator>

#include "moving/FormEncoding.h"
#include "moving/MultipartBody.h"
#include "moving/ServiceReplies.h"
#include "platform/MediaTypes.h"
#include "platform/TextCodec.h"

namespace kestrum {
namespace {

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

std::string UrlOf(std::string_view baseUrl, std::string_view path) {
  std::string url(baseUrl);
  url += path;
  return url;
}

ServiceReply Deliver(const HttpResult& result) {
  ServiceReply reply;
  reply.delivered = result.ok;
  reply.stopped = result.stopped;
  if (result.ok)
    reply.text = ReadReplyText(result.body);
  else
    reply.failure = result.error;
  return reply;
}

ServiceReply PostForm(HttpClient& client, std::string_view baseUrl, std::string_view path, const FormFields& fields) {
  return Deliver(client.Post(UrlOf(baseUrl, path), kFormType, FormBody(fields)));
}

}  // namespace

ServiceReply RequestLogin(HttpClient& client, std::string_view baseUrl, std::string_view userName,
                          std::string_view password) {
  return PostForm(
      client, baseUrl, kLoginPath,
      {{"username", FormEncode(text::Utf8FromGbk(userName))}, {"password", FormEncode(text::Utf8FromGbk(password))}});
}

ServiceReply RequestAnalysis(HttpClient& client, std::string_view baseUrl, std::string_view sites,
                             std::string_view sessionId, std::string_view description) {
  return PostForm(client, baseUrl, kAnalysisPath,
                  {{"sitetype", sites == kAllSites ? "2" : "1"},
                   {"sites", std::string(sites)},
                   {"session", std::string(sessionId)},
                   {"content", FormEncode(text::Utf8FromGbk(description))}});
}

ServiceReply RequestDownload(HttpClient& client, std::string_view baseUrl, std::string_view sessionId,
                             std::string_view pictureUrl) {
  return PostForm(client, baseUrl, kDownloadPath,
                  {{"session", std::string(sessionId)}, {"image", PercentEncode(pictureUrl)}});
}

ServiceReply RequestUpload(HttpClient& client, std::string_view baseUrl, std::string_view sessionId,
                           std::string_view localPath) {
  const std::filesystem::path file = LocalFileOf(localPath);
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(file, ec)) in.open(file, std::ios::binary);
  std::string bytes;
  if (in.is_open()) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    ServiceReply reply;
    reply.failure = "Cannot read the local file " + text::GbkFromUtf8(file.string()) + ".";
    return reply;
  }
  const std::string boundary = MultipartBoundary();
  const std::string body = MultipartBody(boundary, "UpFile", localPath, GetMimeType(localPath), bytes);
  std::string url = UrlOf(baseUrl, kUploadPath);
  url += "?session=";
  url += sessionId;
  return Deliver(client.Post(url, "multipart/form-data; boundary=" + boundary, body));
}

std::filesystem::path LocalFileOf(std::string_view localPath) {
  std::string path = text::Utf8FromGbk(localPath);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return std::filesystem::path(path);
}

}  // namespace kestrum
