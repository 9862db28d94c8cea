#!/usr/bin/env bash
# Builds the command-line tool, the stand-in service and the unit tests for
# 64-bit Windows into build-win/, dependencies included, and packs the
# portable archive, whose path is printed last.
#
#   bash scripts/windows/build.sh              build and pack
#   bash scripts/windows/build.sh --test       also run the Windows tests under Wine
#   bash scripts/windows/build.sh --installer  also the wizard (Qt for Windows is
#       built first when not cached) and the seller's installer
#       build-win/kestrum-mover-<version>-setup.exe, whose path is printed last;
#       with --test, its Windows sides, the seller's path through it (with
#       screenshots into build-win/screenshots/windows) and the installer are
#       tested under Wine
# The programs, the archive's and the installer's, are Authenticode-signed
# with a maker's certificate when one is given (scripts/windows/sign.sh);
# --test without one signs with a certificate made for the run and checks
# every signature.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
run_tests=""
installer=""
for a in "$@"; do
  case $a in
    --test) run_tests=1 ;;
    --installer) installer=1 ;;
    *) echo "usage: $0 [--test] [--installer]" >&2; exit 2 ;;
  esac
done
jobs=${KESTRUM_JOBS:-2}
export KESTRUM_WIN_PREFIX=${KESTRUM_WIN_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrum-win64}
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache

# The host side: the build tools that write source files, and what they link.
host_packages=(g++ libicu-dev libpugixml-dev minisign zip)
[ -z "$installer" ] || host_packages+=(nsis qt6-base-dev qt6-base-dev-tools qt6-translations-l10n xvfb x11-utils xdotool
  fonts-noto-cjk)
missing=()
for p in "${host_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ((${#missing[@]})); then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

echo "== Windows libraries"
bash scripts/windows/deps.sh >/dev/null

gui_flags=(-DKESTRUM_BUILD_GUI=OFF)
if [ -n "$installer" ]; then
  echo "== Qt for Windows"
  bash scripts/windows/qt.sh >/dev/null
  # Debian's moc, rcc and uic serve the Windows Qt of the same version.
  gui_flags=(-DKESTRUM_BUILD_GUI=ON -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
fi

echo "== build tools for this machine"
cmake -S cmake/host-tools -B build-win/host-tools -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win/host-tools -j"$jobs" >/dev/null

echo "== Windows build"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DKESTRUM_WIN_PREFIX="$KESTRUM_WIN_PREFIX" -DKESTRUM_HOST_TOOLS="$root/build-win/host-tools" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_WERROR=ON "${gui_flags[@]}" -DKESTRUM_BUILD_PROGRAM_TESTS=OFF >/dev/null
cmake --build build-win -j"$jobs"

if [ -n "$run_tests" ]; then
  bash scripts/windows/wine-tests.sh "$root/build-win"
  if [ -n "$installer" ]; then
    echo "== the wizard's Windows sides under Wine"
    (cd build-win/tests/windows && WINEPREFIX=${KESTRUM_WINEPREFIX:-$root/build-win/wineprefix} WINEARCH=win64 \
      WINEDEBUG=-all LANG=zh_CN.UTF-8 DISPLAY="" wine kestrum_app_windows_tests.exe --gtest_brief=1)
    echo "== the seller's path through the wizard under Wine, with screenshots"
    bash scripts/windows/wine-screenshots.sh "$root/build-win"
  fi
fi

# Authenticode signatures with the maker's certificate (scripts/windows/sign.sh
# says how to give it); a test run without one makes its own for the run, so
# the signing and its checks run on every machine.
if [ -n "$run_tests" ] && ! bash scripts/windows/sign.sh --signing; then
  eval "$(bash scripts/windows/sign.sh --test-certificate build-win/sign-test)"
fi

echo "== portable archive"
(cd build-win && cpack -G ZIP >/dev/null)
zip_file=$(ls -t "$root"/build-win/kestrum-mover-*-win64.zip | head -1)
if [ -n "$run_tests" ]; then
  rm -rf build-win/archive-check
  unzip -q "$zip_file" '*.exe' '*.dll' -d build-win/archive-check
  mapfile -t signed < <(find build-win/archive-check -iname '*.exe' -o -iname '*.dll')
  bash scripts/windows/sign.sh --verify "${signed[@]}"
  echo "signatures: all ${#signed[@]} programs and libraries in the archive"
fi
# Signed like a release when the build made its own key (a maker's key has
# a password: README says how to sign with it).
if [ -f build-win/update-key/kestrum-update.key ]; then
  minisign -S -s build-win/update-key/kestrum-update.key -m "$zip_file" -t "$(basename "$zip_file")" </dev/null >/dev/null
  minisign -V -q -p build-win/update-key/kestrum-update.pub -m "$zip_file"
fi
echo "$zip_file"
[ -n "$installer" ] || exit 0

echo "== installer"
setup=$(bash scripts/windows/installer.sh "$root/build-win" | tail -1)
if [ -n "$run_tests" ]; then
  bash scripts/windows/sign.sh --verify "$setup"
  echo "signatures: the installer"
fi
if [ -f build-win/update-key/kestrum-update.key ]; then
  minisign -S -s build-win/update-key/kestrum-update.key -m "$setup" -t "$(basename "$setup")" </dev/null >/dev/null
  minisign -V -q -p build-win/update-key/kestrum-update.pub -m "$setup"
fi
# The release the installer test upgrades the installed program to.
[ -z "$run_tests" ] || cmake --build build-win -j"$jobs" --target kestrum-mover-next >/dev/null
[ -z "$run_tests" ] || bash scripts/windows/wine-installer-tests.sh "$setup"
echo "$setup"
