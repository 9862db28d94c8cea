/*
 * Implements the test helpers: the client's two-layer field encoding, multipart upload bodies,
 * readers that take values from reply documents by position, a PhotoService on a free loopback
 * port inside a temporary directory, and a PictureSite served from a background thread.
 * RunningService's request helpers combine FormBodyOf with FormEncode or PercentEncode and send
 * through Post, which opens a new httplib client per request. ValueOf throws std::runtime_error
 * when a node expected at a position has no child; ErrorOf turns that into code "000", while
 * LoginOf lets it escape to RunningService::Login.
 */
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

namespace kestrum::test {

namespace {

constexpr const char* kHex = "0123456789ABCDEF";

// Appends c as % and two uppercase hex digits, e.g. 0xE5 becomes "%E5".
void Escape(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Throws for a missing node or an element without content, such as an empty <code/>, so positional
// readers never return a silent empty value.
std::string ValueOf(const pugi::xml_node& node) {
  pugi::xml_node first = node.first_child();
  if (!first) throw std::runtime_error("node without value");
  return first.value();
}

// Everything up to and including the declaration is dropped; parse_ws_pcdata keeps whitespace-only
// text nodes so positions count as the client counts them. A failed parse leaves a document
// without a root element.
pugi::xml_document Parse(const std::string& reply) {
  // The client reads from the text behind the declaration.
  static const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  std::string text = reply;
  if (size_t at = text.find(kDeclaration); at != std::string::npos) text.erase(0, at + kDeclaration.size());
  pugi::xml_document doc;
  doc.load_string(text.c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
  return doc;
}

}  // namespace

// Letters, digits and the listed marks pass, space becomes +, every other byte becomes %XX; e.g.
// "p*ss%w&rd +1" becomes "p*ss%25w%26rd+%2B1".
std::string FormEncode(std::string_view utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("!$'()*-._@").find(static_cast<char>(c)) != std::string_view::npos)
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      Escape(out, c);
  }
  return out;
}

// Escapes control bytes, every byte from 0x80 up and the listed characters, e.g. a space in a file
// path becomes %20.
std::string PercentEncode(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x20 || c >= 0x80 || std::string_view(" #%&*+<>?").find(static_cast<char>(c)) != std::string_view::npos)
      Escape(out, c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

// FormBodyOf puts every value through this; because % itself is escaped, an already encoded "%26"
// becomes "%2526" and the service must decode twice, while + passes unchanged.
std::string SecondLayer(std::string_view value) {
  std::string out;
  for (unsigned char c : value) {
    if (c < 0x21 || c > 0x80 || std::string_view("#%*<>[]").find(static_cast<char>(c)) != std::string_view::npos)
      Escape(out, c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

// Empty values are skipped entirely, so their field is absent, and & only joins fields that were
// kept.
std::string FormBodyOf(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (value.empty()) continue;
    if (!body.empty()) body += '&';
    body += name + "=" + SecondLayer(value);
  }
  return body;
}

std::pair<std::string, std::string> UploadBody(std::string_view filename, std::string_view mediaType,
                                               std::string_view bytes) {
  const std::string boundary = "--------121226143015123";  // eight hyphens and the local time
  // Delimiter lines prefix the boundary with two more hyphens, and the closing line also ends with
  // two.
  std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"UpFile\"; filename=\"" +
                     std::string(filename) + "\"\r\nContent-Type: " + std::string(mediaType) +
                     "\r\nContent-Transfer-Encoding: binary\r\n\r\n" + std::string(bytes) + "\r\n--" + boundary +
                     "--\r\n";
  return {"multipart/form-data; boundary=" + boundary, body};
}

// Returns {"000", whole reply} when nothing parses to a root element, {"", ""} when no error
// element exists at any depth, and otherwise the values of the error's first two children, with
// "000" again when either is missing or empty.
std::pair<std::string, std::string> ErrorOf(const std::string& reply) {
  pugi::xml_document doc = Parse(reply);
  if (!doc.document_element()) return {"000", reply};
  pugi::xml_node error = doc.document_element().find_node(
      [](pugi::xml_node n) { return n.type() == pugi::node_element && std::string_view(n.name()) == "error"; });
  if (!error) return {"", ""};
  try {
    pugi::xml_node code = error.first_child();
    pugi::xml_node message = code.next_sibling();
    if (!code || !message) return {"000", reply};
    return {ValueOf(code), ValueOf(message)};
  } catch (const std::exception&) {
    return {"000", reply};
  }
}

std::vector<std::string> ImagesOf(const std::string& reply) {
  std::vector<std::string> out;
  pugi::xml_document doc = Parse(reply);
  // ".//image" finds image elements at any depth, in document order.
  for (const pugi::xpath_node& n : doc.document_element().select_nodes(".//image")) out.push_back(ValueOf(n.node()));
  return out;
}

// Takes the root's first child as session, second as albums and third as replacement address, and
// each album's first child as name and second as id; any missing value throws through ValueOf.
LoginParts LoginOf(const std::string& reply) {
  pugi::xml_document doc = Parse(reply);
  pugi::xml_node root = doc.document_element();
  pugi::xml_node session = root.first_child();
  pugi::xml_node albums = session.next_sibling();
  pugi::xml_node replace = albums.next_sibling();
  LoginParts parts;
  parts.session = ValueOf(session);
  for (pugi::xml_node album : albums.children()) {
    pugi::xml_node name = album.first_child();
    parts.albums.emplace_back(ValueOf(name), ValueOf(name.next_sibling()));
  }
  parts.replaceImageUrl = ValueOf(replace);
  return parts;
}

std::string JpegBytes(std::string_view marker) {
  // Lengths are given explicitly because the header bytes contain zero bytes that would otherwise
  // end the string.
  return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(marker) + std::string("\xFF\xD9", 2);
}

RunningService::RunningService(std::string_view configJson) {
  // The data directory lies inside the temporary directory, matching DataDir(); port 0 lets Start
  // pick a free port, whose number it returns.
  service_ = std::make_unique<service::PhotoService>(service::ParseServiceConfig(configJson, dir_.path()),
                                                     dir_.path() / "data");
  port_ = service_->Start("127.0.0.1", 0);
  url_ = "http://127.0.0.1:" + std::to_string(port_);
}

RunningService::~RunningService() {
  // Destroys the service while its temporary directory still exists.
  service_.reset();
}

Reply RunningService::Post(const std::string& path, const std::string& body, const std::string& contentType) {
  httplib::Client client("127.0.0.1", port_);
  // A 30 second read timeout leaves room for the 12 MiB oversized request.
  client.set_read_timeout(30, 0);
  auto res = client.Post(path.c_str(), body, contentType.c_str());
  // No answer at all gives status 0 and an empty body.
  if (!res) return {};
  return {res->status, res->body};
}

Reply RunningService::Get(const std::string& path) {
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Get(path.c_str());
  if (!res) return {};
  return {res->status, res->body};
}

std::string RunningService::Login(const std::string& user, const std::string& password) {
  // An empty password becomes an empty value, which FormBodyOf leaves out of the body.
  Reply r = Post("/moving2/login", FormBodyOf({{"username", FormEncode(user)}, {"password", FormEncode(password)}}));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(ErrorOf(r.body).first, "") << r.body;
  // LoginOf throws on a document that is not a login reply; that becomes a test failure and an
  // empty session.
  try {
    return LoginOf(r.body).session;
  } catch (const std::exception&) {
    ADD_FAILURE() << "not a login reply: " << r.body;
    return {};
  }
}

Reply RunningService::Download(const std::string& session, std::string_view address) {
  // The address is percent encoded, then goes through the second layer like every value.
  return Post("/moving/new/download", FormBodyOf({{"session", session}, {"image", PercentEncode(address)}}));
}

Reply RunningService::Upload(const std::string& session, std::string_view filename, std::string_view bytes) {
  auto [type, body] = UploadBody(filename, "image/jpeg", bytes);
  // The session travels in the query string because the body is multipart.
  return Post("/moving/new/upload?session=" + session, body, type);
}

Reply RunningService::Analysis(const std::string& session, std::string_view sites, std::string_view htmlUtf8) {
  // sitetype is 2 for "allsite" and 1 for album ids; an empty description leaves the content field
  // out.
  return Post("/moving/new/analysis", FormBodyOf({{"sitetype", sites == "allsite" ? "2" : "1"},
                                                  {"sites", std::string(sites)},
                                                  {"session", session},
                                                  {"content", FormEncode(htmlUtf8)}}));
}

PictureSite::PictureSite() {
  // The target, query included, is recorded under the lock; the file lookup uses only the captured
  // path after /site/, so a query does not change which file answers.
  server_.Get(R"(/site/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    lastTarget_ = req.target;
    auto it = files_.find(req.matches[1].str());
    if (it == files_.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second.first, it->second.second.c_str());
  });
  server_.Get("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    lastTarget_ = req.target;
    res.set_redirect(Url("/site/a.jpg"));
  });
  // The port is bound before the thread starts, so Url works as soon as the constructor returns;
  // the wait loop keeps the first request from arriving before listening begins.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PictureSite::~PictureSite() {
  // stop makes listen_after_bind return, so the join can finish.
  server_.stop();
  thread_.join();
}

void PictureSite::Put(const std::string& name, std::string bytes, std::string mediaType) {
  std::lock_guard lock(mutex_);
  files_[name] = {std::move(bytes), std::move(mediaType)};
}

std::string PictureSite::Url(std::string_view pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

std::string PictureSite::LastTarget() {
  std::lock_guard lock(mutex_);
  return lastTarget_;
}

}  // namespace kestrum::test
