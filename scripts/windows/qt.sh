#!/usr/bin/env bash
# Cross-builds Qt's base module for 64-bit Windows from Debian's own source
# package of the Qt the Linux build uses, so Debian's host tools (moc, rcc,
# uic from qt6-base-dev-tools) serve the cross-build. Only what the wizard
# links: Core, Gui, Widgets, Network and the Windows platform plugin. Shared
# libraries with the C++ runtime linked into them (-static: no mingw runtime
# DLLs to ship, as with the static executables), installed into the prefix of
# the other Windows libraries; a stamp keyed by the source version and by
# this script's own text (its options) makes a warm run skip it, and a
# changed configuration build again. Runs niced, so it only takes idle
# processor time.
#
#   KESTRUM_WIN_PREFIX  the prefix (default ~/.cache/kestrum-win64)
#   KESTRUM_JOBS        parallel jobs (default 2)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix=${KESTRUM_WIN_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrum-win64}
jobs=${KESTRUM_JOBS:-2}
# Debian's Qt for this machine: scripts/windows/build.sh --installer (or the
# Linux set-up, scripts/install-deps.sh) installs it.
for p in qt6-base-dev qt6-base-dev-tools qt6-translations-l10n; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { echo "$p is not installed (bash scripts/windows/build.sh --installer installs it)" >&2; exit 1; }
done

# The same version as the host's Qt: its tools build the Windows one.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
source_version=$(apt-cache showsrc qt6-base | awk '/^Version:/ {print $2}' | grep -Fx "$version" || true)
[ -n "$source_version" ] || { echo "qt6-base source $version not found (deb-src entries: scripts/windows/deps.sh)" >&2; exit 1; }
# A Qt built by an older form of this script (other options, say) is not the
# one this script makes: the script's own hash is part of the stamp.
script_hash=$(sha256sum "$0" | cut -c1-12)
stamp=$prefix/stamps/qt6-base-$version-$script_hash
mkdir -p "$prefix/stamps"
# One build at a time: a second run waits for the first and then finds it done.
exec 9>"$prefix/stamps/.qt6-base.lock"
flock 9
if [ -f "$stamp" ]; then
  echo "qt6-base $version: up to date"
  echo "$prefix"
  exit 0
fi

start=$SECONDS
echo "qt6-base $version: building (about 25 minutes on two idle cores, longer when they are busy)" >&2
mkdir -p "$prefix/src" "$prefix/stamps"
dir=$prefix/src/qt6-base-$version
if [ ! -d "$dir" ]; then
  rm -rf "$prefix/src/qt6-base.tmp" && mkdir -p "$prefix/src/qt6-base.tmp"
  (cd "$prefix/src/qt6-base.tmp" && apt-get source -qq "qt6-base=$version" >/dev/null 2>&1) ||
    (cd "$prefix/src/qt6-base.tmp" && apt-get source "qt6-base=$version" >&2)
  mv "$(find "$prefix/src/qt6-base.tmp" -mindepth 1 -maxdepth 1 -type d | head -1)" "$dir"
  rm -rf "$prefix/src/qt6-base.tmp"
fi

# With OpenGL and Direct2D left out, two places of 6.4 still reach for them.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
  "$dir/src/plugins/platforms/windows/qwindowswindow.cpp"
sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
  "$dir/src/plugins/platforms/windows/qwindowsintegration.cpp"

off=(
  sql opengl opengles2 opengl_dynamic dynamicgl dbus vulkan tabletevent direct2d directwrite3
  printsupport concurrent xml testlib openssl icu zstd freetype fontconfig jpeg ico
  sql_sqlite sql_odbc sql_psql sql_mysql
  system_zlib system_pcre2 system_doubleconversion system_harfbuzz system_png system_jpeg
  system_freetype system_libb2 system_md4c system_proxies
)
flags=()
for f in "${off[@]}"; do flags+=("-DFEATURE_$f=OFF"); done

build=$dir/build-win
rm -rf "$build"
# No ccache: a build this size would fill the cache the project's own
# builds share, and it is built once per version.
nice -n 19 cmake -S "$dir" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKESTRUM_WIN_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DINPUT_opengl=no -DCMAKE_SHARED_LINKER_FLAGS=-static -DCMAKE_MODULE_LINKER_FLAGS=-static \
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_network=ON -DFEATURE_gif=ON -DFEATURE_png=ON \
  "${flags[@]}" -Wno-dev >"$build.configure.log" 2>&1 ||
  { tail -40 "$build.configure.log" >&2; exit 1; }
nice -n 19 cmake --build "$build" -j"$jobs" >"$build.log" 2>&1 || { tail -40 "$build.log" >&2; exit 1; }
cmake --install "$build" >/dev/null

# Qt's own Chinese texts are the same files on every system.
mkdir -p "$prefix/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qt_zh_CN.qm "$prefix/translations/"
mkdir -p "$prefix/share/licenses/qt6-base"
cp "$dir/debian/copyright" "$prefix/share/licenses/qt6-base/copyright"
rm -f "$prefix/stamps/qt6-base-"*
touch "$stamp"
echo "qt6-base $version: built in $((SECONDS - start)) s" >&2
echo "$prefix"
