#!/usr/bin/env bash
# The seller's path through the Windows wizard under Wine, on an X server of
# its own (Xvfb) with the Chinese locale, against the Linux stand-in service
# on loopback: log in, load a package with Chinese folder and file names,
# move, repair, export, and the three upgrade windows. A screenshot of each
# page and window goes into SHOTS (default BUILD-WIN/screenshots/windows;
# SHOTS=docs/screenshots/windows refreshes the pictures the guide shows).
#
#   bash scripts/windows/wine-screenshots.sh BUILD-WIN [LINUX-BUILD]
# Without the wizard's Windows build (Qt for Windows not built) it says so
# and passes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "${1:?the Windows build folder}" && pwd)
linux=$(realpath -m "${2:-${KESTRUM_LINUX_BUILD:-$root/build}}")
shots=${SHOTS:-$win/screenshots/windows}
tour=$win/tests/windows/kestrum_wizard_tour.exe
if [ ! -f "$tour" ]; then
  echo "wizard screenshots skipped: no $tour (bash scripts/windows/build.sh --installer builds it)"
  exit 0
fi

work=$(mktemp -d)
# shellcheck source=wine-desktop.sh
source "$root/scripts/windows/wine-desktop.sh"

# The program as installed (Qt's DLLs, plugins and texts beside it), and the
# tour in the same folder.
cmake --install "$win" --prefix "$work/program" >/dev/null
cp "$tour" "$work/program/"

StartStandIn "$root/demo/service/config.json"

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all LANG=zh_CN.UTF-8
unset DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -w
StartXvfb

# The seller's files on the C: drive, as the screenshots show their path.
seller=$WINEPREFIX/drive_c/卖家文件
mkdir -p "$seller" "$shots"
(cd "$work/program" && timeout 600 wine kestrum_wizard_tour.exe "$(winepath -w "$root/demo")" \
  "$(winepath -w "$seller")" "$(winepath -w "$shots")")
# The remembered login went where the program keeps its settings on Windows
# (Wine writes the registry out when its server ends).
wineserver -w
grep -A4 -i '^\[Software\\\\kestrum\\\\kestrummove\]' "$WINEPREFIX/user.reg" | grep -q '^"username"="demo"' ||
  { echo "FAIL: the login is not remembered under HKEY_CURRENT_USER\\software\\kestrum\\kestrummove" >&2; exit 1; }
echo "screenshots in $shots"
