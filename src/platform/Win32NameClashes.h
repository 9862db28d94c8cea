// windows.h makes macros of Win32 calls that share their names with ours:
// the upgrader's SetFileAttributes, GetFileAttributes and FormatMessage, and
// its MessageBox member. Included after windows.h (directly, or through
// curl.h or httplib.h) it takes the macros back; elsewhere it does nothing.
// No include guard: a later header may bring them again.
#undef SetFileAttributes
#undef GetFileAttributes
#undef FormatMessage
#undef MessageBox
