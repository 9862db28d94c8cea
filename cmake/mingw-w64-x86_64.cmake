# Cross-building for 64-bit Windows with Debian's mingw-w64, posix-threads
# variant (std::thread needs it). The libraries come from the prefix that
# scripts/windows/deps.sh fills; give it with -DKESTRUM_WIN_PREFIX=DIR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRUM_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KESTRUM_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRUM_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRUM_TRIPLET}-windres)
set(CMAKE_AR ${KESTRUM_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KESTRUM_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

set(KESTRUM_WIN_PREFIX "$ENV{KESTRUM_WIN_PREFIX}" CACHE PATH "Windows libraries built by scripts/windows/deps.sh")
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRUM_TRIPLET} ${KESTRUM_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${KESTRUM_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see the Windows .pc files only, never the host's.
if(KESTRUM_WIN_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${KESTRUM_WIN_PREFIX}/lib/pkgconfig:${KESTRUM_WIN_PREFIX}/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Static executables: no mingw runtime DLLs to ship or to find under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests registered with CTest run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
