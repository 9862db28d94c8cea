#include "platform/SettingsStore.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/AtomicFile.h"
#include "platform/SystemFile.h"
#include "platform/SystemSettings.h"
#include "platform/TextCodec.h"

namespace kestrum::platform {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kSideKey = "HKEY_CURRENT_USER\\MyApp";

std::string MachineKey(std::string_view keyPath) {
  return "HKEY_LOCAL_MACHINE\\" + text::Utf8FromGbk(keyPath);
}

// Registry names ignore case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The member of an object with that name, as it is spelt there; nullptr when absent.
Json* Find(Json& object, std::string_view name, std::string* spelling = nullptr) {
  if (!object.is_object()) return nullptr;
  for (auto& [member, value] : object.items()) {
    if (!SameName(member, name)) continue;
    if (spelling) *spelling = member;
    return &value;
  }
  return nullptr;
}

Json* FindKey(Json& doc, std::string_view key) {
  Json* k = Find(doc, key);
  return k && k->is_object() ? k : nullptr;
}

// Our store is three levels deep. Far deeper text is not ours, and parsing,
// writing or freeing it would recurse once per level.
constexpr int kMaxDepth = 32;
// Three short values; a file far larger is not ours either.
constexpr size_t kMaxSize = 1 << 20;

const std::string kIsALink = " is a symbolic link, which settings are never read or written through";
const std::string kNotAFile = " is not a regular file";

[[noreturn]] void Fail(const std::string& what, const fs::path& file, const std::string& reason,
                       std::string keptAside = {}) {
  throw SettingsError(what + " (\"" + file.string() + "\"" + reason + ")", std::move(keptAside));
}

std::string Reason(int err) {
  return std::string(": ") + std::strerror(err);
}

bool NestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

// The settings file as found. Missing and NoAccess read as a missing key, as
// a registry key that cannot be opened for full access does; Unusable (a
// link, a pipe, a folder) and Damaged are errors that name the reason.
struct Store {
  enum class State { Missing, NoAccess, Unusable, Damaged, Ok } state = State::Missing;
  std::string reason;
  Json doc;
};

// Never through a link and never waiting: a pipe in the file's place must not
// hang the start, and a link must not lead the writes to another file.
Store Load(const fs::path& file) {
  Store s;
  const int fd = OpenFile(file, kOpenRead | kOpenNoFollow | kOpenNonBlock);
  if (fd < 0) {
    const int err = errno;
    std::error_code ec;
    if (err == ENOENT) return s;
    if (err == ELOOP && fs::is_symlink(fs::symlink_status(file, ec)))
      s = {Store::State::Unusable, kIsALink, {}};
    else
      s = {Store::State::NoAccess, Reason(err), {}};
    return s;
  }
  FileStatus st;
  std::string text;
  int err = StatFile(fd, st) == 0 ? 0 : errno;
  if (!err && !st.regular) {
    ::close(fd);
    return {Store::State::Unusable, kNotAFile, {}};
  }
  char buffer[4096];
  while (!err && text.size() <= kMaxSize) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (err) return {Store::State::NoAccess, Reason(err), {}};

  if (text.size() > kMaxSize) return {Store::State::Damaged, " is larger than any settings file", {}};
  if (NestsDeeperThan(text, kMaxDepth))
    return {Store::State::Damaged, " nests deeper than " + std::to_string(kMaxDepth) + " levels", {}};
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return {Store::State::Ok, {}, Json::object()};
  try {
    s.doc = Json::parse(text);
  } catch (const Json::exception&) {
    return {Store::State::Damaged, " is not a settings file (no JSON)", {}};
  }
  if (!s.doc.is_object()) return {Store::State::Damaged, " is not a settings file (no JSON object)", {}};
  // As the registry's open with full access: we must be able to change the store.
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  if (!CanChange(file) || !CanChange(folder))
    return {Store::State::NoAccess, Reason(errno), {}};
  s.state = Store::State::Ok;
  return s;
}

// A damaged file is renamed beside itself rather than replaced: it may hold
// what the user still wants. The reason for the error, with where it went.
struct KeptAside {
  std::string reason;
  std::string aside;  // empty when it could not be kept aside
};
KeptAside KeepAside(const fs::path& file, const std::string& damage) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  const std::tm utc = UtcTime(now);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  int err = EEXIST;
  for (int n = 0; n < 100 && err == EEXIST; ++n) {
    const std::string aside = file.string() + ".damaged-" + stamp + (n ? "-" + std::to_string(n) : "");
    if (RenameNoReplace(file, PathFromUtf8(aside)) == 0)
      return {damage + "; it was kept as \"" + aside + "\" and the settings start afresh", aside};
    err = errno;
  }
  return {damage + "; it could not be kept aside (" + std::strerror(err) + ") and is left as it is", {}};
}

// 0 or the reason the folder could not be made.
int MakeFolder(const fs::path& folder) {
  if (folder.empty()) return 0;
  std::error_code ec;
  if (fs::exists(folder, ec)) return fs::is_directory(folder, ec) ? 0 : ENOTDIR;
  if (folder.parent_path() != folder)
    if (const int err = MakeFolder(folder.parent_path())) return err;
  const int err = MakePrivateFolder(folder);
  return err == EEXIST ? 0 : err;
}

// Writes the whole store, on one line; empty text, or the reason it failed.
std::string Save(const fs::path& file, const Json& doc) {
  if (const int err = MakeFolder(file.parent_path())) return Reason(err);
  int fd = OpenFile(file, kOpenWrite | kOpenCreate | kOpenExclusive | kOpenNoFollow, 0600);
  if (fd < 0) {
    if (errno != EEXIST) return Reason(errno);
    fd = OpenFile(file, kOpenReadWrite | kOpenNoFollow | kOpenNonBlock);
    if (fd < 0) return errno == ELOOP ? kIsALink : Reason(errno);
    // The replacement keeps this mode, so make sure it is private.
    FileStatus st;
    if (StatFile(fd, st) != 0 || !st.regular) {
      ::close(fd);
      return kNotAFile;
    }
    if ((st.mode & 077) != 0) SetFileMode(fd, st.mode & 0700);
  }
  ::close(fd);
  try {
    WriteFileAtomically(file, {doc.dump(-1, ' ', false, Json::error_handler_t::replace), "\n"});
  } catch (const std::exception& e) {
    return std::string(": ") + e.what();
  }
  return {};
}

// Every access first makes sure the side key exists, as the program always
// did; the store as it is then.
Store Open(const fs::path& file) {
  Store s = Load(file);
  if (s.state == Store::State::Missing) {
    if (Save(file, Json{{kSideKey, Json::object()}}).empty()) s = Load(file);  // failing changes nothing
  } else if (s.state == Store::State::Ok && !Find(s.doc, kSideKey)) {
    s.doc[kSideKey] = Json::object();
    Save(file, s.doc);
  }
  return s;
}

// Unusable and damaged files are errors of every access.
void FailUnlessUsable(const Store& s, const std::string& what, const fs::path& file) {
  if (s.state == Store::State::Unusable) Fail(what, file, s.reason);
  if (s.state == Store::State::Damaged) {
    KeptAside kept = KeepAside(file, s.reason);
    Fail(what, file, kept.reason, std::move(kept.aside));
  }
}

}  // namespace

fs::path SettingsStore::DefaultPath() {
  return UserConfigFolder() / "kestrum" / "kestrummove.conf";
}

std::string SettingsStore::ReadSetting(std::string_view keyPath, std::string_view valueName) const {
  // The registry, where the system keeps this store itself.
  if (auto kept = ReadSystemSetting(file_, keyPath, valueName)) return *kept;
  const std::string what = "Failed to get data for '" + std::string(valueName) + "'";
  Store s = Open(file_);
  FailUnlessUsable(s, what, file_);
  if (s.state != Store::State::Ok) return {};
  Json* key = FindKey(s.doc, MachineKey(keyPath));
  if (!key) return {};
  const Json* value = Find(*key, text::Utf8FromGbk(valueName));
  if (!value) return {};
  if (!value->is_string())
    Fail("Invalid data type for '" + std::string(valueName) + "'", file_,
         std::string(": the value is a ") + value->type_name() + ", not text");
  const std::string& utf8 = value->get_ref<const std::string&>();
  return text::GbkFromUtf8(utf8.substr(0, utf8.find('\0')));
}

void SettingsStore::WriteSetting(std::string_view keyPath, std::string_view valueName, std::string_view text) const {
  if (WriteSystemSetting(file_, keyPath, valueName, text)) return;
  const std::string what = "Failed to set data for '" + std::string(valueName) + "'";
  const std::string keyName = MachineKey(keyPath);
  Store s = Open(file_);
  FailUnlessUsable(s, what, file_);
  if (s.state != Store::State::Ok || !FindKey(s.doc, keyName)) {
    // Create the key, keeping whatever else the store holds.
    Json base = s.doc.is_object() ? s.doc : Json::object();
    if (!FindKey(base, keyName)) base[keyName] = Json::object();
    if (const std::string err = Save(file_, base); !err.empty())
      Fail("Failed to create key " + std::string(keyPath), file_, err);
    s = Load(file_);
    if (s.state != Store::State::Ok || !FindKey(s.doc, keyName)) return;
  }

  Json& key = *FindKey(s.doc, keyName);
  std::string name = text::Utf8FromGbk(valueName);
  Find(key, name, &name);  // overwrite the value as it is spelt, if present
  key[name] = text::Utf8FromGbk(text);
  if (const std::string err = Save(file_, s.doc); !err.empty()) Fail(what, file_, err);
}

}  // namespace kestrum::platform
