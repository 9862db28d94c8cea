// The photo-service requests as they go over the wire: request line, header
// set and body bytes, recorded by a raw loopback listener.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "moving/ServiceRequests.h"

namespace kestrum {
namespace {

using test::G;
using test::LoopbackServer;
using test::RecordedRequest;

// Sorts a copy, so header lines can be compared as a set.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Exactly these headers and no other, whatever order libcurl puts them in.
void ExpectHeaderSet(const RecordedRequest& r, int port, const std::string& contentType) {
  // Both lists are sorted, so libcurl's header order does not matter, but every line must match
  // exactly and no header may be added or missing. Content-Length is built from the body the
  // server actually received, so it also checks that the declared length equals what arrived.
  EXPECT_EQ(Sorted(r.HeaderLines()), Sorted({
                                         "Host: 127.0.0.1:" + std::to_string(port),
                                         "User-Agent: Mozilla/3.0 (compatible; Indy Library)",
                                         "Accept: text/html, */*",
                                         "Accept-Encoding: identity",
                                         "Connection: keep-alive",
                                         "Content-Type: " + contentType,
                                         "Content-Length: " + std::to_string(r.body.size()),
                                     }));
}

struct FormCase {
  const char* what;
  // Sends the request with the given client to the given base URL.
  std::function<ServiceReply(HttpClient&, const std::string&)> send;
  std::string requestLine;
  std::string body;
};

TEST(RequestWire, FormRequestsCarryTheFieldsInBothEncodingLayers) {
  // The traces show two encoding layers. In "50%off" the first layer gives %25, and the second
  // escapes that % again, giving %2525. "*" comes out as %2A with no %25, so only one layer
  // escapes it. A space becomes "+". An empty field is left out together with its name and its
  // "&". The user name is sent as UTF-8 bytes, while a download address keeps its GBK bytes.
  // sitetype is 2 for "allsite" and 1 for a chosen list.
  const std::vector<FormCase> cases = {
      {"login", [](auto& c, auto& u) { return RequestLogin(c, u, "kestrum", "secret"); },
       "POST /moving2/login HTTP/1.0", "username=kestrum&password=secret"},
      {"empty password left out, name and separator too",
       [](auto& c, auto& u) { return RequestLogin(c, u, "kestrum", ""); }, "POST /moving2/login HTTP/1.0",
       "username=kestrum"},
      {"empty user name left out", [](auto& c, auto& u) { return RequestLogin(c, u, "", "secret"); },
       "POST /moving2/login HTTP/1.0", "password=secret"},
      {"both empty", [](auto& c, auto& u) { return RequestLogin(c, u, "", ""); }, "POST /moving2/login HTTP/1.0", ""},
      {"star and percent", [](auto& c, auto& u) { return RequestLogin(c, u, "a*b", "50%off"); },
       "POST /moving2/login HTTP/1.0", "username=a%2Ab&password=50%2525off"},
      {"space", [](auto& c, auto& u) { return RequestLogin(c, u, "John Smith", "x"); }, "POST /moving2/login HTTP/1.0",
       "username=John+Smith&password=x"},
      {"Chinese user name: UTF-8 bytes, each %25XX",
       [](auto& c, auto& u) { return RequestLogin(c, u, G("张三"), "x"); }, "POST /moving2/login HTTP/1.0",
       "username=%25E5%25BC%25A0%25E4%25B8%2589&password=x"},
      {"characters the form encoding keeps",
       [](auto& c, auto& u) { return RequestLogin(c, u, "me@shop.com", "!$'()-._"); }, "POST /moving2/login HTTP/1.0",
       "username=me@shop.com&password=!$'()-._"},
      {"punctuation the form encoding escapes", [](auto& c, auto& u) { return RequestLogin(c, u, "a&b=c/d", "~"); },
       "POST /moving2/login HTTP/1.0", "username=a%2526b%253Dc%252Fd&password=%257E"},
      {"analysis of all albums",
       [](auto& c, auto& u) { return RequestAnalysis(c, u, "allsite", "S1", "<img src=a.jpg>"); },
       "POST /moving/new/analysis HTTP/1.0", "sitetype=2&sites=allsite&session=S1&content=%253Cimg+src%253Da.jpg%253E"},
      {"analysis of chosen albums, Chinese description",
       [](auto& c, auto& u) { return RequestAnalysis(c, u, "11;12", "S1", G("<p>中</p>")); },
       "POST /moving/new/analysis HTTP/1.0",
       "sitetype=1&sites=11;12&session=S1&content=%253Cp%253E%25E4%25B8%25AD%253C%252Fp%253E"},
      {"analysis without description", [](auto& c, auto& u) { return RequestAnalysis(c, u, "allsite", "S1", ""); },
       "POST /moving/new/analysis HTTP/1.0", "sitetype=2&sites=allsite&session=S1"},
      {"download: ? and & escaped twice, = / : kept",
       [](auto& c, auto& u) { return RequestDownload(c, u, "S1", "http://img.example/a.jpg?w=1&h=2"); },
       "POST /moving/new/download HTTP/1.0", "session=S1&image=http://img.example/a.jpg%253Fw=1%2526h=2"},
      {"download: Chinese address in GBK bytes",
       [](auto& c, auto& u) { return RequestDownload(c, u, "S1", G("http://img.example/图片.jpg")); },
       "POST /moving/new/download HTTP/1.0", "session=S1&image=http://img.example/%25CD%25BC%25C6%25AC.jpg"},
      {"download: space, plus and hash",
       [](auto& c, auto& u) { return RequestDownload(c, u, "S1", "http://x/a b+c#d.jpg"); },
       "POST /moving/new/download HTTP/1.0", "session=S1&image=http://x/a%2520b%252Bc%2523d.jpg"},
  };

  // One server serves every case. `before` lets each case find its own request as the single new
  // entry.
  LoopbackServer server;
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.what);
    HttpClient client;
    const size_t before = server.Requests().size();
    const ServiceReply reply = c.send(client, server.BaseUrl());
    // The failure text is GBK, so it is converted for the failure message.
    ASSERT_TRUE(reply.delivered) << text::Utf8FromGbk(reply.failure);
    // The loopback server's default answer body must come back unchanged as reply.text.
    EXPECT_EQ(reply.text, "<r/>");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    const RecordedRequest& r = requests.back();
    EXPECT_EQ(r.RequestLine(), c.requestLine);
    EXPECT_EQ(r.body, c.body);
    ExpectHeaderSet(r, server.Port(), "application/x-www-form-urlencoded");
  }
}

TEST(RequestWire, BaseUrlIsTakenAsGiven) {
  LoopbackServer server;
  HttpClient client;
  // The path of the base URL is kept, and the service path is appended after it.
  ASSERT_TRUE(RequestLogin(client, server.BaseUrl() + "/prefix", "u", "p").delivered);
  EXPECT_EQ(server.Requests().at(0).RequestLine(), "POST /prefix/moving2/login HTTP/1.0");
}

// The upload's file path as it stands behind "file:///" in an address, in GBK.
std::string AddressPath(const std::filesystem::path& file) {
  return G(test::AddressPathOf(file));
}

TEST(RequestWire, UploadSendsOneFilePartWithTheAddressPathAndMediaType) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "shop pics");
  // The length 17 is given explicitly because the data contains a NUL byte, which would otherwise
  // end the string. It also holds CRLF and "--", so the exact body check shows the file bytes go
  // out raw inside the part.
  const std::string bytes("\xFF\xD8\xFF\x00\r\n--\r\nbinary\x80\xFF", 17);
  struct UploadCase {
    std::string fileName;  // UTF-8, as on disk
    std::string mediaType;
  };
  // The media type follows the extension regardless of case, so ".JPG" gives image/jpeg. An
  // unknown extension, or none at all, gives application/octet-stream. Names with spaces and
  // Chinese characters test the filename field.
  const std::vector<UploadCase> cases = {
      {"shop pics/pic one.JPG", "image/jpeg"},
      {"shop pics/图片 1.gif", "image/gif"},
      {"shop pics/no-type.kestrumzz", "application/octet-stream"},
      {"shop pics/no extension", "application/octet-stream"},
  };

  LoopbackServer server;
  for (const UploadCase& c : cases) {
    SCOPED_TRACE(c.fileName);
    const std::filesystem::path file = dir / c.fileName;
    test::WriteFile(file, bytes);
    const std::string localPath = AddressPath(file);

    HttpClient client;
    const ServiceReply reply = RequestUpload(client, server.BaseUrl(), "S1", localPath);
    ASSERT_TRUE(reply.delivered) << text::Utf8FromGbk(reply.failure);
    const RecordedRequest r = server.Requests().back();
    EXPECT_EQ(r.RequestLine(), "POST /moving/new/upload?session=S1 HTTP/1.0");

    const std::string contentType = r.Header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(contentType.substr(0, prefix.size()), prefix);
    const std::string boundary = contentType.substr(prefix.size());
    // The boundary is eight dashes followed by fifteen digits and changes from request to request,
    // so it is read back from the header before the expected body is built.
    EXPECT_TRUE(std::regex_match(boundary, std::regex("-{8}[0-9]{15}"))) << boundary;
    ExpectHeaderSet(r, server.Port(), contentType);

    // The expected body is a single part named UpFile, with the GBK address path as its filename,
    // the file bytes unchanged, and a closing boundary that ends in "--".
    EXPECT_EQ(r.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"UpFile\"; filename=\"" + localPath +
                          "\"\r\nContent-Type: " + c.mediaType + "\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
                          bytes + "\r\n--" + boundary + "--\r\n");
  }
}

// The session is appended to the upload's path exactly as it stands: no URL
// parser may drop what follows a "#" or refuse a space.
TEST(RequestWire, UploadSessionGoesOutExactlyAsItStands) {
  test::TempDir dir;
  test::WriteFile(dir / "a.jpg", "\xFF\xD8\xFF jpeg");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "S1"},
      {"a hash", "S1#frag"},
      {"a space", "S 1"},
      {"GBK bytes", G("会话")},
  };
  LoopbackServer server;
  for (const auto& [what, session] : cases) {
    SCOPED_TRACE(what);
    HttpClient client;
    // The base ends in "/", and the expected line has a single slash in "/base/moving", so no
    // double slash may appear where the two are joined.
    RequestUpload(client, server.BaseUrl() + "/base/", session, AddressPath(dir / "a.jpg"));
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests().back().RequestLine(), "POST /base/moving/new/upload?session=" + session + " HTTP/1.0");
  }
}

TEST(RequestWire, UploadOfAFileThatCannotBeReadSendsNothing) {
  test::TempDir dir;
  LoopbackServer server;
  HttpClient client;
  // Both a missing file and a directory must fail before anything is sent. The check after the
  // loop finds no request at all.
  for (const std::filesystem::path& missing : {dir / "gone.jpg", dir.path()}) {
    const ServiceReply reply = RequestUpload(client, server.BaseUrl(), "S1", AddressPath(missing));
    EXPECT_FALSE(reply.delivered);
    EXPECT_NE(reply.failure.find("Cannot read the local file"), std::string::npos) << reply.failure;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST(RequestWire, ReplyBodyBecomesTheReplyText) {
  LoopbackServer server([](const RecordedRequest&) {
    return test::Answer{test::HttpReply(200, "OK", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>中</r>")};
  });
  HttpClient client;
  const ServiceReply reply = RequestDownload(client, server.BaseUrl(), "S1", "http://x/a.jpg");
  ASSERT_TRUE(reply.delivered);
  // The XML declaration is gone from the reply, and the UTF-8 body text comes back as GBK bytes.
  EXPECT_EQ(reply.text, G("<r>中</r>"));
}

}  // namespace
}  // namespace kestrum
