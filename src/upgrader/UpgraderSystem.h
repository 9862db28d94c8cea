#pragma once
// What the upgrader needs from the system beyond its support routines, one
// file per system (UpgraderUtils_posix.cpp, UpgraderUtils_win.cpp). Paths
// are UTF-8 with "/" between folders on every system.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "upgrader/UpgraderUtils.h"

namespace kestrum::upgrader {

// "/x"; on Windows "C:/x" or "//server/share".
bool IsAbsolutePath(std::string_view path);

// A file for a download to be written into: a descriptor of
// platform/SystemFile, or -1 with errno set. A read-only file is written all
// the same with clearReadOnly, and stays read-only.
int OpenOutputFile(const std::string& fileName, bool createAnew, bool clearReadOnly);
// Whether a write's errno says the disk (or the user's share of it) is full.
bool IsDiskFull(int error);
// A socket that programs we start do not inherit; -1 (as the socket type)
// when it cannot be made.
intptr_t OpenPrivateSocket(int family, int type, int protocol);

// The calling thread's id for SetThreadPlatformPriority (never 0), and the
// priority of the table of TThreadPriority given to a thread: as it stands
// on Windows, through NiceOfPlatformPriority on Linux.
int CurrentThreadId();
void SetThreadPlatformPriority(int thread, int platformPriority);

// The replacement program's file name in the private folder.
extern const char* const kReplacementProgramName;
// Starts the replacement program with these arguments, in a session of its
// own, telling it which process to wait for and handing the held upgrade
// lock over to it; returns once it holds the lock. False with the reason in
// *error when it cannot be started.
bool StartReplacementProgram(const std::string& program, const std::vector<std::string>& arguments, int lock,
                             std::string* error);

// Local date-times and universal instants, in seconds since 1970.
TDateTime LocalFromUniversal(int64_t seconds);
int64_t UniversalFromLocal(TDateTime value);

}  // namespace kestrum::upgrader
