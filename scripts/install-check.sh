#!/usr/bin/env bash
# The two kinds of install, checked from the existing build folder: the .deb
# is built, installed system-wide and run from /usr/bin; the portable archive
# is unpacked into a temporary folder and runs the demo move there. The
# package is removed again at the end, whatever happened.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
app_id=com.kestrum.Mover

fail() {
  echo "install check: $*" >&2
  exit 1
}

echo "== packages (.deb and portable archive)"
rm -f "$build"/kestrum-mover*.deb "$build"/kestrum-mover*.tar.gz
(cd "$build" && cpack -G "DEB;TGZ" >cpack.log) || { cat "$build/cpack.log"; fail "cpack failed"; }
deb=$(ls "$build"/kestrum-mover_*.deb)
archive=$(ls "$build"/kestrum-mover-*.tar.gz)
version=$(dpkg-deb -f "$deb" Version)
echo "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"

tmp=$(mktemp -d)
cleanup() {
  $SUDO dpkg -r kestrum-mover >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

echo "== installing $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --reinstall --no-install-recommends "$root/$deb" >"$tmp/apt.log" 2>&1 ||
  { cat "$tmp/apt.log"; fail "the package did not install"; }

# Run from elsewhere, with no display: nothing may depend on the build tree.
cd "$tmp"
for program in kestrum-mover kestrum-cli; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "/usr/bin/$program" --version)
  echo "$out"
  [ "$out" = "$program $version" ] || fail "$program --version printed '$out', the package is $version"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "/usr/bin/$program" --help | grep -q "^usage: $program" ||
    fail "$program --help printed no usage"
done
/usr/bin/kestrum-cli --help

# The wizard starts and stays up (on the offscreen platform, in its own
# runtime folder so that no other running wizard answers for it).
mkdir -p "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime QT_QPA_PLATFORM=offscreen /usr/bin/kestrum-mover >"$tmp/wizard.log" 2>&1 &
wizard=$!
sleep 3
kill -0 "$wizard" 2>/dev/null || { cat "$tmp/wizard.log"; fail "the installed wizard did not stay up"; }
kill "$wizard"
wait "$wizard" 2>/dev/null || true
echo "the installed wizard started"

echo "== installed files"
desktop-file-validate "/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
for size in 16 24 32 48 64 128 256; do
  file -b "/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" | grep -q "PNG image data, $size x $size" ||
    fail "no $size x $size icon"
done
[ -s "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"
zcat /usr/share/man/man1/kestrum-cli.1.gz | grep -q '^\.TH KESTRUM-CLI 1' || fail "no manual page"
echo "desktop entry, metadata, icons and manual page in place"

# The demo with the installed programs: backups go to the user's data folder,
# never beside the programs in /usr/bin (also when run as root).
echo "== demo move with the installed programs"
HOME=$tmp/home KESTRUM_PROGRAMS=/usr/bin KESTRUM_DEMO_FILES=/usr/share/kestrum/demo KESTRUM_DEMO_DIR=$tmp/installed \
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME bash "$root/scripts/demo.sh" --headless >"$tmp/installed.log" 2>&1 ||
  { cat "$tmp/installed.log"; fail "the demo move with the installed programs failed"; }
tail -n 1 "$tmp/installed.log"
ls "$tmp/home/.local/share/kestrum/csvbak"/bakcsv_*.csv >/dev/null || fail "no backup in the user's data folder"
[ ! -e /usr/bin/csvbak ] || fail "a backup folder appeared in /usr/bin"

echo "== demo move with the portable archive"
mkdir "$tmp/portable"
tar -xzf "$root/$archive" -C "$tmp/portable"
folder=$(ls -d "$tmp"/portable/kestrum-mover-*)
KESTRUM_PROGRAMS=$folder/bin KESTRUM_DEMO_FILES=$folder/share/kestrum/demo KESTRUM_DEMO_DIR=$tmp/portable-demo \
  bash "$root/scripts/demo.sh" --headless >"$tmp/portable.log" 2>&1 ||
  { cat "$tmp/portable.log"; fail "the demo move with the portable archive failed"; }
tail -n 1 "$tmp/portable.log"
ls "$folder/bin/csvbak"/bakcsv_*.csv >/dev/null || fail "no backup beside the portable programs"

echo "== removing the package"
$SUDO dpkg -r kestrum-mover >/dev/null
[ ! -e /usr/bin/kestrum-mover ] || fail "the package left its programs behind"
echo "install check passed"
