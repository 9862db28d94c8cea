/*
 * Reads and writes the remembered login and two move settings, all under one settings key. The
 * login is read field by field into the caller's struct. Writing an unticked login blanks the name
 * and password. The two move readers swallow SettingsError, fall back to their defaults and pass
 * on the name of any kept-aside damaged copy.
 */
#include "output/RememberedLogin.h"

#include "moving/MoveWorker.h"

namespace kestrum {

bool IsRememberTicked(std::string_view rember) {
  // "1", "yes" or any other text ticks the box. Only "" and "0" leave it unticked.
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
    // Overwritten only when the store actually kept a copy aside, so an earlier report is not
    // erased.
    if (damagedCopy && !e.KeptAside().empty()) *damagedCopy = e.KeptAside();
    return 1;
  }
}

bool ReadMoveReuse(const platform::SettingsStore& store, std::string* damagedCopy) {
  try {
    // Any text other than "0", the empty text included, turns reuse on.
    return store.ReadSetting(kSettingsKey, "reuse") != "0";
  } catch (const platform::SettingsError& e) {
    if (damagedCopy && !e.KeptAside().empty()) *damagedCopy = e.KeptAside();
    return true;
  }
}

}  // namespace kestrum
