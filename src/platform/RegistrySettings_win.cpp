/*
 * Stores and reads text settings under HKEY_CURRENT_USER, converting key paths, value names and
 * values between GBK and Windows wide strings by way of UTF-16LE. WriteRegistrySetting and
 * ReadRegistrySetting both call TakeOverMachineKey first, which copies older machine-wide values
 * into the user's key only while that key does not exist yet. Failures go through Fail, which adds
 * the system's text for the status code and the key path to a SettingsError.
 */
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/RegistrySettings.h"
#include "platform/SettingsStore.h"
#include "platform/TextCodec.h"

namespace kestrum::platform {
namespace {

std::wstring WideOfGbk(std::string_view gbk) {
  const std::string bytes = text::Utf16LeFromGbk(gbk);
  std::wstring wide(bytes.size() / 2, L'\0');
  // Each pair of bytes, low byte first, becomes one wchar_t.
  for (size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return wide;
}

std::string GbkOfWide(std::wstring_view wide) {
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (wchar_t c : wide) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return text::GbkFromUtf16Le(bytes);
}

[[noreturn]] void Fail(const std::string& what, std::string_view keyPath, LSTATUS status) {
  wchar_t* message = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // Falls back to the status number when the system has no message for it; any trailing line break
  // or space is trimmed below.
  std::string reason = message ? std::filesystem::path(message).string() : std::to_string(status);
  ::LocalFree(message);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  throw SettingsError(what + " (\"HKEY_CURRENT_USER\\" + std::string(keyPath) + "\": " + reason + ")");
}

// The values an earlier version wrote for the machine, copied to the
// user's key when the user has none yet. A 32-bit build kept them in the
// 32-bit view of the machine's key (WOW6432Node), and where a standard user
// ran it Windows put its writes into the user's VirtualStore instead; what
// that user saw was the machine's values with the VirtualStore's over them,
// so those are copied last.
void TakeOverMachineKey(const std::wstring& key) {
  HKEY user = nullptr;
  // An existing user key, even an empty one, means the takeover has already happened or is not
  // needed, so nothing is copied again.
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &user) == ERROR_SUCCESS) {
    ::RegCloseKey(user);
    return;
  }
  std::wstring virtualized = L"Software\\Classes\\VirtualStore\\MACHINE\\" + key;
  std::wstring virtualized32 = virtualized;
  constexpr std::wstring_view kSoftware = L"software\\";
  // Case-insensitive prefix test: for the key "Software\Foo" the 32-bit VirtualStore path becomes
  // "...\MACHINE\SOFTWARE\WOW6432Node\Foo"; any other key uses the plain VirtualStore path twice.
  if (key.size() > kSoftware.size() &&
      ::CompareStringOrdinal(key.c_str(), static_cast<int>(kSoftware.size()), kSoftware.data(),
                             static_cast<int>(kSoftware.size()), TRUE) == CSTR_EQUAL)
    virtualized32 = L"Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\WOW6432Node\\" + key.substr(kSoftware.size());
  const struct {
    HKEY hive;
    const std::wstring& path;
    REGSAM view;
  } sources[] = {
      {HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY},
      {HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY},
      {HKEY_CURRENT_USER, virtualized, 0},
      {HKEY_CURRENT_USER, virtualized32, 0},
  };
  // Sources are copied in order, each over the one before, so a value found in several ends up
  // with the VirtualStore's copy; the user key is created only once some source opens.
  for (const auto& source : sources) {
    HKEY from = nullptr;
    if (::RegOpenKeyExW(source.hive, source.path.c_str(), 0, KEY_READ | source.view, &from) != ERROR_SUCCESS) continue;
    if (user || ::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user,
                                  nullptr) == ERROR_SUCCESS)
      ::RegCopyTreeW(from, nullptr, user);
    ::RegCloseKey(from);
  }
  if (user) ::RegCloseKey(user);
}

}  // namespace

void WriteRegistrySetting(std::string_view keyPath, std::string_view valueName, std::string_view text) {
  const std::wstring key = WideOfGbk(keyPath);
  TakeOverMachineKey(key);
  HKEY handle = nullptr;
  const LSTATUS created =
      ::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
  if (created != ERROR_SUCCESS) Fail("Failed to create key " + std::string(keyPath), keyPath, created);
  const std::wstring value = WideOfGbk(text);
  const LSTATUS set = ::RegSetValueExW(handle, WideOfGbk(valueName).c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(handle);
  if (set != ERROR_SUCCESS) Fail("Failed to set data for '" + std::string(valueName) + "'", keyPath, set);
}

std::string ReadRegistrySetting(std::string_view keyPath, std::string_view valueName) {
  const std::wstring key = WideOfGbk(keyPath);
  TakeOverMachineKey(key);
  const std::wstring name = WideOfGbk(valueName);
  DWORD type = 0, size = 0;
  // A first call with no buffer reports the type and size; ERROR_FILE_NOT_FOUND covers a missing
  // key as well as a missing value.
  LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS) Fail("Failed to get data for '" + std::string(valueName) + "'", keyPath, status);
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw SettingsError("Invalid data type for '" + std::string(valueName) + "' (\"HKEY_CURRENT_USER\\" +
                        std::string(keyPath) + "\": the value is not text)");
  // One character beyond the reported size leaves room for a terminator when the stored data lacks
  // one.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  // RRF_NOEXPAND returns REG_EXPAND_SZ text as stored, with its %...% references left unexpanded.
  status = ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                          RRF_NOEXPAND, nullptr, value.data(), &size);
  if (status != ERROR_SUCCESS) Fail("Failed to get data for '" + std::string(valueName) + "'", keyPath, status);
  // Cut at the first NUL, so stored "ab\0cd" reads as "ab".
  value.resize(value.find(L'\0') == std::wstring::npos ? value.size() : value.find(L'\0'));
  return GbkOfWide(value);
}

}  // namespace kestrum::platform
