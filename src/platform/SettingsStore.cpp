#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/AtomicFile.h"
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

// nullopt when the file cannot be read (also when it does not exist).
std::optional<std::string> ReadWhole(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

// nullopt when the text is not a store of ours; an empty file is an empty store.
std::optional<Json> Parse(const std::string& text) {
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return Json::object();
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

// As the registry's open with full access: we must be able to change the store.
bool CanOpenForFullAccess(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool MakeFolder(const fs::path& folder) {
  if (folder.empty()) return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeFolder(folder.parent_path())) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes the whole store. A file we may not write is left as it is.
bool Save(const fs::path& file, const Json& doc) {
  if (!MakeFolder(file.parent_path())) return false;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno != EEXIST) return false;
    fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // The replacement keeps this mode, so make sure it is private.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
  }
  ::close(fd);
  try {
    WriteFileAtomically(file, {doc.dump(2, ' ', false, Json::error_handler_t::replace), "\n"});
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Every access first makes sure the side key exists, as the program always did.
void TouchSideKey(const fs::path& file) {
  Json doc = Json::object();
  if (const auto text = ReadWhole(file)) {
    auto parsed = Parse(*text);
    if (!parsed) return;  // not ours to rewrite on a read
    doc = std::move(*parsed);
  } else if (::access(file.c_str(), F_OK) == 0) {
    return;
  }
  if (Find(doc, kSideKey)) return;
  doc[kSideKey] = Json::object();
  Save(file, doc);  // failing to create it changes nothing
}

}  // namespace

fs::path SettingsStore::DefaultPath() {
  fs::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw && pw->pw_dir ? pw->pw_dir : "/";
    }
    base = fs::path(home) / ".config";
  }
  return base / "kestrum" / "kestrummove.conf";
}

std::string SettingsStore::ReadSetting(std::string_view keyPath, std::string_view valueName) const {
  TouchSideKey(file_);
  if (!CanOpenForFullAccess(file_)) return {};
  const auto text = ReadWhole(file_);
  if (!text) throw SettingsError("Failed to get data for '" + std::string(valueName) + "'");
  auto doc = Parse(*text);
  if (!doc) return {};
  Json* key = FindKey(*doc, MachineKey(keyPath));
  if (!key) return {};
  const Json* value = Find(*key, text::Utf8FromGbk(valueName));
  if (!value) return {};
  if (!value->is_string()) throw SettingsError("Invalid data type for '" + std::string(valueName) + "'");
  const std::string& utf8 = value->get_ref<const std::string&>();
  return text::GbkFromUtf8(utf8.substr(0, utf8.find('\0')));
}

void SettingsStore::WriteSetting(std::string_view keyPath, std::string_view valueName, std::string_view text) const {
  TouchSideKey(file_);
  const std::string keyName = MachineKey(keyPath);
  const auto open = [&]() -> std::optional<Json> {
    if (!CanOpenForFullAccess(file_)) return std::nullopt;
    const auto content = ReadWhole(file_);
    if (!content) return std::nullopt;
    auto doc = Parse(*content);
    if (!doc || !FindKey(*doc, keyName)) return std::nullopt;
    return doc;
  };

  auto doc = open();
  if (!doc) {
    // Create the key, keeping whatever else the store holds.
    Json base = Json::object();
    if (const auto content = ReadWhole(file_))
      if (auto parsed = Parse(*content)) base = std::move(*parsed);
    if (!FindKey(base, keyName)) base[keyName] = Json::object();
    if (!Save(file_, base)) throw SettingsError("Failed to create key " + std::string(keyPath));
    doc = open();
    if (!doc) return;
  }

  Json& key = *FindKey(*doc, keyName);
  std::string name = text::Utf8FromGbk(valueName);
  Find(key, name, &name);  // overwrite the value as it is spelt, if present
  key[name] = text::Utf8FromGbk(text);
  if (!Save(file_, *doc)) throw SettingsError("Failed to set data for '" + std::string(valueName) + "'");
}

}  // namespace kestrum::platform
