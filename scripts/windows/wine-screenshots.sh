#!/usr/bin/env bash
# The seller's path through the Windows wizard under Wine, on an X server of
# its own (Xvfb) with the Chinese locale, against the Linux stand-in service
# on loopback: log in, load a package with Chinese folder and file names,
# move, repair, export, and the three upgrade windows. A screenshot of each
# page and window goes into SHOTS (default docs/screenshots/windows).
#
#   bash scripts/windows/wine-screenshots.sh BUILD-WIN [LINUX-BUILD]
# Without the wizard's Windows build (Qt for Windows not built) it says so
# and passes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "${1:?the Windows build folder}" && pwd)
linux=$(realpath -m "${2:-${KESTRUM_LINUX_BUILD:-$root/build}}")
shots=${SHOTS:-$root/docs/screenshots/windows}
tour=$win/tests/windows/kestrum_wizard_tour.exe
if [ ! -f "$tour" ]; then
  echo "wizard screenshots skipped: no $tour (bash scripts/windows/build.sh --installer builds it)"
  exit 0
fi

work=$(mktemp -d)
xvfb_pid=""
service_pid=""
Cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap Cleanup EXIT

# The program as installed (Qt's DLLs, plugins and texts beside it), and the
# tour in the same folder.
cmake --install "$win" --prefix "$work/program" >/dev/null
cp "$tour" "$work/program/"

if [ ! -x "$linux/src/service/kestrum-photo-service" ]; then
  cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_WERROR=ON >/dev/null
  cmake --build "$linux" -j"${KESTRUM_JOBS:-2}" --target kestrum-photo-service >/dev/null
fi
mkdir -p "$work/service"
"$linux/src/service/kestrum-photo-service" --config "$root/demo/service/config.json" --data "$work/service" \
  --port 0 --quiet >"$work/service.out" 2>&1 &
service_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/service.out" 2>/dev/null && break
  sleep 0.1
done
KESTRUM_SERVICE_URL=$(sed -n 's/^listening on //p' "$work/service.out")
[ -n "$KESTRUM_SERVICE_URL" ] || { echo "FAIL: the stand-in service did not start" >&2; exit 1; }
export KESTRUM_SERVICE_URL

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all LANG=zh_CN.UTF-8
unset DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -w
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do
  xwininfo -root >/dev/null 2>&1 && break
  sleep 0.2
done

# The seller's files on the C: drive, as the screenshots show their path.
seller=$WINEPREFIX/drive_c/卖家文件
mkdir -p "$seller" "$shots"
(cd "$work/program" && timeout 600 wine kestrum_wizard_tour.exe "$(winepath -w "$root/demo")" \
  "$(winepath -w "$seller")" "$(winepath -w "$shots")")
echo "screenshots in $shots"
