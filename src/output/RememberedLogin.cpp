#include "output/RememberedLogin.h"

#include "moving/MoveWorker.h"

namespace kestrum {

bool IsRememberTicked(std::string_view rember) {
  return !rember.empty() && rember != "0";
}

RememberedLogin ReadRememberedLogin(const platform::SettingsStore& store) {
  RememberedLogin login;
  ReadRememberedLoginInto(store, login);
  return login;
}

void ReadRememberedLoginInto(const platform::SettingsStore& store, RememberedLogin& login) {
  login.username = store.ReadSetting(kSettingsKey, "username");
  login.password = store.ReadSetting(kSettingsKey, "password");
  login.remember = IsRememberTicked(store.ReadSetting(kSettingsKey, "rember"));
}

void WriteRememberedLogin(const platform::SettingsStore& store, const RememberedLogin& login) {
  store.WriteSetting(kSettingsKey, "username", login.remember ? login.username : "");
  store.WriteSetting(kSettingsKey, "password", login.remember ? login.password : "");
  store.WriteSetting(kSettingsKey, "rember", login.remember ? "1" : "0");
}

int ReadMoveJobs(const platform::SettingsStore& store, std::string* damagedCopy) {
  try {
    return ParseJobs(store.ReadSetting(kSettingsKey, "jobs")).value_or(1);
  } catch (const platform::SettingsError& e) {
    // The store names the copy it kept aside: "... kept as "<file>.damaged-<time>" ...".
    const std::string what = e.what();
    const std::string start = "\"" + store.path().string() + ".damaged-";
    const size_t at = what.find(start);
    const size_t end = at == std::string::npos ? at : what.find('"', at + 1);
    if (damagedCopy && end != std::string::npos) *damagedCopy = what.substr(at + 1, end - at - 1);
    return 1;
  }
}

}  // namespace kestrum
