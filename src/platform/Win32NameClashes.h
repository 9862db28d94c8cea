// windows.h, read through curl.h or httplib.h, makes macros of Win32 calls
// that share their names with ours (SetFileAttributes, GetFileAttributes).
// Included after those headers it takes the macros back; elsewhere it does
// nothing. No include guard: a later header may bring them again.
#undef SetFileAttributes
#undef GetFileAttributes
