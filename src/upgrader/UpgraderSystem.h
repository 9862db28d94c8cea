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

// A file for a download to be written into: a descriptor of
// platform/SystemFile, or -1 with errno set. With clearReadOnly a read-only
// (on Windows also a hidden) file is written all the same: Linux keeps its
// read-only bit, Windows gives it the plain archive attribute, which cannot
// be written over otherwise.
int OpenOutputFile(const std::string& fileName, bool createAnew, bool clearReadOnly);
// The file a download is written into, never through a link at its name:
// with createAnew whatever is there goes (a link itself, not what it points
// to) and the file is created exclusively; otherwise the regular file there
// is opened to be continued, a read-only one written all the same. A
// descriptor of platform/SystemFile, or -1 with errno set.
int OpenDownloadFile(const std::string& fileName, bool createAnew);
// Makes one folder; errors are ignored.
void MakeFolder(const std::string& path);
// The folders of the path macros 1 to 5 and 9 to 11, which differ between
// systems; the other macros name the same folders everywhere.
std::string PerSystemMacroFolder(int index);

// The locale of a user who set none in the environment: "C" here; the
// user's own on Windows, where nobody sets LANG.
std::string UserLocale();

// Whether a write's errno says the disk (or the user's share of it) is full.
bool IsDiskFull(int error);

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
