#!/usr/bin/env bash
# Builds the core's libraries for 64-bit Windows from Debian's own source
# packages, static, into one prefix (printed last). Each library is rebuilt
# only when its source package's version changes (a stamp per library), so a
# warm run takes seconds. Run as root (or through sudo).
#
#   bash scripts/windows/deps.sh             install the build's packages, build the libraries
#   bash scripts/windows/deps.sh --packages  only install the packages (and the source entries)
#
#   KESTRUM_WIN_PREFIX  where the libraries go (default ~/.cache/kestrum-win64)
#   KESTRUM_JOBS        parallel jobs (default 2)
set -euo pipefail
packages_only=""
case ${1:-} in
  "") ;;
  --packages) packages_only=1 ;;
  *) echo "usage: $0 [--packages]" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix=${KESTRUM_WIN_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrum-win64}
jobs=${KESTRUM_JOBS:-2}
host=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64 cmake ninja-build pkg-config make autoconf automake libtool dpkg-dev ccache
  nlohmann-json3-dev locales osslsigncode
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=""
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  updated=1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# apt-get source needs deb-src entries: the same archive as the binary ones.
if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  src=/etc/apt/sources.list.d/debian.sources
  if [ -f "$src" ]; then
    sed 's/^Types: deb$/Types: deb-src/' "$src" | $SUDO tee /etc/apt/sources.list.d/kestrum-deb-src.sources >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/kestrum-deb-src.list >/dev/null
  fi
  updated=""
fi
if [ -z "$updated" ] && ! apt-cache showsrc pugixml 2>/dev/null | grep -q '^Version:'; then
  $SUDO apt-get update -qq
fi
[ -z "$packages_only" ] || exit 0

mkdir -p "$prefix"/{lib/pkgconfig,include,stamps} "$prefix/src"
# One build at a time: two at once configure in the same source folders and
# break each other; a second run waits and then finds the stamps.
exec 8>"$prefix/stamps/.deps.lock"
flock 8
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PATH=/usr/lib/ccache:$PATH

# The version apt-get source would fetch for a source package.
SourceVersion() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -1; }

# Unpacks a source package into $prefix/src and prints its folder.
Fetch() {
  local pkg=$1 version=$2
  local dir=$prefix/src/$pkg-$version
  if [ ! -d "$dir" ]; then
    rm -rf "$prefix/src/$pkg.tmp" && mkdir -p "$prefix/src/$pkg.tmp"
    (cd "$prefix/src/$pkg.tmp" && apt-get source -qq "$pkg=$version" >/dev/null 2>&1) ||
      (cd "$prefix/src/$pkg.tmp" && apt-get source "$pkg=$version" >&2)
    mv "$(find "$prefix/src/$pkg.tmp" -mindepth 1 -maxdepth 1 -type d | head -1)" "$dir"
    rm -rf "$prefix/src/$pkg.tmp"
  fi
  echo "$dir"
}

CMakeBuild() {  # source folder, then options
  local srcdir=$1
  shift
  rm -rf "$srcdir/build-win"
  cmake -S "$srcdir" -B "$srcdir/build-win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DKESTRUM_WIN_PREFIX="$prefix" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -Wno-dev "$@" >/dev/null
  cmake --build "$srcdir/build-win" -j"$jobs" >/dev/null
  cmake --install "$srcdir/build-win" >/dev/null
}

# Adds what a static link needs to a .pc file: a define for the headers and
# the private libraries folded into Libs, so pkg-config without --static
# gives the whole link line.
FoldPc() {
  local pc=$prefix/lib/pkgconfig/$1.pc define=$2 private
  private=$(sed -n 's/^Libs.private: *//p' "$pc" | tr '\n' ' ')
  sed -i -e '/^Libs.private:/d' -e "s|^Libs: \(.*\)|Libs: \1 $private|" "$pc"
  [ -z "$define" ] || grep -q -- "-D$define" "$pc" || sed -i "s|^Cflags: \(.*\)|Cflags: \1 -D$define|" "$pc"
}

Build() {  # source package, then the step that builds it
  local pkg=$1 version stamp
  version=$(SourceVersion "$pkg")
  [ -n "$version" ] || { echo "no source package $pkg" >&2; exit 1; }
  stamp=$prefix/stamps/$pkg-$version
  if [ -f "$stamp" ]; then
    echo "$pkg $version: up to date"
    return
  fi
  local start=$SECONDS
  echo "$pkg $version: building"
  rm -f "$prefix/stamps/$pkg-"*
  local dir
  dir=$(Fetch "$pkg" "$version")
  "Build_${pkg//-/_}" "$dir"
  # The licence goes into the portable archive with the library.
  mkdir -p "$prefix/share/licenses/$pkg"
  cp "$dir/debian/copyright" "$prefix/share/licenses/$pkg/copyright"
  touch "$stamp"
  echo "$pkg $version: $((SECONDS - start)) s"
}

Build_pugixml() { CMakeBuild "$1" -DPUGIXML_BUILD_TESTS=OFF; }

Build_libjpeg_turbo() {
  # Its install folders are taken relative to the source folder unless absolute.
  CMakeBuild "$1" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include"
}

Build_libzip() {
  CMakeBuild "$1" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON
  FoldPc libzip ""  # its zipconf.h says static itself
}

Build_googletest() { CMakeBuild "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=ON; }

Build_libsodium() {
  local dir=$1
  (
    cd "$dir"
    [ -x configure ] || autoreconf -fi >/dev/null 2>&1
    ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static --disable-pie \
      CC="ccache $host-gcc-posix" CFLAGS="-O2" >/dev/null
    make -s -j"$jobs" >/dev/null 2>&1
    make -s install >/dev/null
  )
  FoldPc libsodium SODIUM_STATIC
}

# libcurl over Windows' own TLS (Schannel): no OpenSSL to build or ship.
Build_curl() {
  local dir=$1
  (
    cd "$dir"
    [ -x configure ] || autoreconf -fi >/dev/null 2>&1
    ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static \
      --with-schannel --without-openssl --without-gnutls --with-zlib=/usr/$host \
      --without-libpsl --without-brotli --without-zstd --without-nghttp2 --without-libidn2 \
      --without-librtmp --without-libssh2 --disable-ldap --disable-ldaps --disable-manual \
      --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 \
      --disable-imap --disable-smtp --disable-gopher --disable-mqtt --disable-smb \
      CC="ccache $host-gcc-posix" >/dev/null
    make -s -j"$jobs" -C lib >/dev/null 2>&1
    make -s -C lib install >/dev/null
    make -s -C include install >/dev/null
    install -m 644 libcurl.pc "$prefix/lib/pkgconfig/libcurl.pc"
  )
  FoldPc libcurl CURL_STATICLIB
}

# The stand-in service's HTTP server, header-only on Windows (Debian's own
# build splits it into a shared library).
Build_cpp_httplib() {
  install -m 644 "$1/httplib.h" "$prefix/include/httplib.h"
  cat >"$prefix/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$prefix
Name: cpp-httplib
Description: HTTP server and client (header only)
Version: ${2:-0}
Cflags: -I\${prefix}/include
Libs: -lws2_32
PC
}

# Header-only: the same files as the host's package.
InstallJson() {
  local stamp=$prefix/stamps/nlohmann-json3-$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)
  [ -f "$stamp" ] && return
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  mkdir -p "$prefix/share/licenses/nlohmann-json3"
  cp /usr/share/doc/nlohmann-json3-dev/copyright "$prefix/share/licenses/nlohmann-json3/copyright"
  touch "$stamp"
}

# zlib comes from Debian's binary package for mingw-w64.
mkdir -p "$prefix/share/licenses/zlib"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/share/licenses/zlib/copyright"

start=$SECONDS
Build pugixml
Build libjpeg-turbo
Build libzip
Build googletest
Build cpp-httplib
Build curl
Build libsodium
InstallJson
echo "dependencies ready in $((SECONDS - start)) s"
echo "$prefix"
