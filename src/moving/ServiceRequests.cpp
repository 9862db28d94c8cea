/*
 * Builds the photo service's requests and turns each HTTP result into a ServiceReply. Every
 * Request function assembles a URL-encoded form or a streamed multipart upload and posts it to the
 * base URL plus the request's path through the given HttpClient. Deliver then maps the result: a
 * delivered body goes through ReadReplyText, while a failed exchange gets a described failure in
 * GBK. The stopped flag is carried over in both cases. Login credentials arrive in GBK and are
 * converted to UTF-8 before FormEncode.
 */
#include "moving/ServiceRequests.h"

#include <curl/curl.h>

#include "moving/FormEncoding.h"
#include "moving/MultipartBody.h"
#include "moving/PictureAddress.h"
#include "moving/ServiceReplies.h"
#include "platform/MediaTypes.h"
#include "platform/SystemFile.h"
#include "platform/TextCodec.h"

namespace kestrum {
namespace {

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

std::string UrlOf(std::string_view baseUrl, std::string_view path) {
  std::string url(baseUrl);
  url += path;
  return url;
}

// The path part of the base URL, without a trailing "/".
std::string PathOf(std::string_view baseUrl) {
  std::string path;
  if (CURLU* url = curl_url()) {
    char* part = nullptr;
    // If the base URL does not parse, or has no path part, the path stays empty and the upload
    // target starts directly with kUploadPath.
    if (curl_url_set(url, CURLUPART_URL, std::string(baseUrl).c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PATH, &part, 0) == CURLUE_OK && part) {
      path = part;
      curl_free(part);
    }
    curl_url_cleanup(url);
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

ServiceReply Deliver(const HttpResult& result) {
  ServiceReply reply;
  reply.delivered = result.ok;
  reply.stopped = result.stopped;
  // Only a delivered reply gets text, and only a failed one gets failure. Callers tell the two
  // apart by delivered, never by an empty text.
  if (result.ok)
    reply.text = ReadReplyText(result.body);
  else
    reply.failure = platform::DescribeFailure(result.kind, text::GbkFromUtf8(result.error));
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
  // sitetype is "2" only for the exact string kAllSites; any list of album ids gives "1".
  std::string body = FormBody(
      {{"sitetype", sites == kAllSites ? "2" : "1"}, {"sites", std::string(sites)}, {"session", std::string(sessionId)}});
  // An empty description adds no content field at all. The '&' is added only when there is already
  // a field in front of it.
  if (!description.empty()) {
    if (!body.empty()) body += '&';
    AppendEncodedText(body, "content", description);
  }
  return Deliver(client.Post(UrlOf(baseUrl, kAnalysisPath), kFormType, body));
}

ServiceReply RequestDownload(HttpClient& client, std::string_view baseUrl, std::string_view sessionId,
                             std::string_view pictureUrl) {
  // The picture address is percent-encoded, while the session goes into the form as it stands.
  return PostForm(client, baseUrl, kDownloadPath,
                  {{"session", std::string(sessionId)}, {"image", PercentEncode(pictureUrl)}});
}

ServiceReply RequestUpload(HttpClient& client, std::string_view baseUrl, std::string_view sessionId,
                           std::string_view localPath) {
  const std::filesystem::path file = LocalFileOf(localPath);
  // Streamed from the open file: a large picture never sits in memory whole.
  const OpenedPicture picture = OpenLocalPicture(file);
  // A file that cannot be opened sends nothing. The reply is then undelivered, with stopped false
  // and a failure naming the file.
  if (picture.fd() < 0) {
    ServiceReply reply;
    reply.failure = "Cannot read the local file " + text::GbkFromUtf8(file.string()) + ".";
    return reply;
  }
  const std::string boundary = MultipartBoundary();
  const std::string head = MultipartHead(boundary, "UpFile", localPath, GetMimeType(localPath));
  const std::string tail = MultipartTail(boundary);
  // The session goes into the request line exactly as it stands.
  std::string target = PathOf(baseUrl);
  target += kUploadPath;
  target += "?session=";
  target += sessionId;
  return Deliver(client.Post(UrlOf(baseUrl, kUploadPath), "multipart/form-data; boundary=" + boundary,
                             HttpClient::StreamedBody{head, picture.fd(), picture.size(), tail}, target));
}

std::filesystem::path LocalFileOf(std::string_view localPath) {
  // The same file the move checked before sending it; a drive name stays a drive name.
  return LocalPicturePath(localPath);
}

}  // namespace kestrum
