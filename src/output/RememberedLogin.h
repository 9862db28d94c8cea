#pragma once
// The photo-service login the seller asked us to remember: read when the main
// window is set up, written every time Next is pressed on the login page.

#include <string>
#include <string_view>

#include "platform/SettingsStore.h"

namespace kestrum {

inline constexpr std::string_view kSettingsKey = "software\\kestrum\\kestrummove";

struct RememberedLogin {
  std::string username;   // GBK, as in edtUser
  std::string password;   // GBK, as in edtPass; stored in clear
  bool remember = false;  // chkrember
};

// The "rember" value ticks the box unless it is empty or "0".
bool IsRememberTicked(std::string_view rember);

// Reads "username", "password" and "rember" in this order. The name and the
// password are filled in whatever the flag says. Throws platform::SettingsError.
RememberedLogin ReadRememberedLogin(const platform::SettingsStore& store);

// The same into `login`, field by field: when a later value cannot be read,
// what came before it (the name, say) is already there.
void ReadRememberedLoginInto(const platform::SettingsStore& store, RememberedLogin& login);

// With the box ticked stores the name, the password and "1"; without it
// overwrites them with empty text and stores "0". Throws platform::SettingsError.
void WriteRememberedLogin(const platform::SettingsStore& store, const RememberedLogin& login);

// How many items a move has in flight at once: the "jobs" value beside the
// login, read when a move starts. 1 (one at a time) when it is missing, is no
// whole number from 1 to kMaxJobs, or the store cannot be read: a bad value
// must not keep the seller from moving. A damaged settings file is kept
// aside by the store; then, with `damagedCopy`, the name of that copy is put
// there so the seller can be told (the next read starts afresh, so once).
int ReadMoveJobs(const platform::SettingsStore& store, std::string* damagedCopy = nullptr);

// Whether a move sends a picture that several places name only once (the
// "reuse" value beside the login, read when a move starts): on unless it is
// "0", for a seller who wants one copy per item. Like the jobs value, a store
// that cannot be read leaves it on.
bool ReadMoveReuse(const platform::SettingsStore& store, std::string* damagedCopy = nullptr);

}  // namespace kestrum
