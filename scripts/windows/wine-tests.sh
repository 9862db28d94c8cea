#!/usr/bin/env bash
# The Windows tests under Wine: the unit tests, a short fuzz run of the text
# conversion, and one package with Chinese folder and file names moved,
# repaired, exported and listed by the Windows kestrum-cli.exe against the
# Linux stand-in service, whose results must be byte for byte those of the
# Linux kestrum-cli on the same input.
#
#   bash scripts/windows/wine-tests.sh BUILD-WIN [LINUX-BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "${1:?the Windows build folder}" && pwd)
linux=$(realpath -m "${2:-${KESTRUM_LINUX_BUILD:-$root/build}}")
jobs=${KESTRUM_JOBS:-2}

# A private prefix, no window, and the Chinese locale: code page 936 is the
# system's ANSI code page there, as on the sellers' machines.
# Wine reads Linux file names in the locale's encoding, so the locale must
# exist on the machine.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
export WINEPREFIX=${KESTRUM_WINEPREFIX:-$win/wineprefix} WINEARCH=win64 WINEDEBUG=-all LANG=zh_CN.UTF-8
unset DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== creating the Wine prefix"
  wineboot -i >/dev/null 2>&1
fi

echo "== unit tests under Wine"
# Cases that assume Linux itself: its folders (/usr, ~/.local), symbolic
# links (Wine makes none), the unzip program, and "C:name" as a plain name.
linux_only=(
  'WriteUnicodeText.WritesThroughALink'
  'BackupPackage.FolderIsBesideAPortableProgramElseInTheUsersData'
  'PackageExport.PacksTheCsvAndItsFolder'
  'PackageExport.SelectsTheRightFiles'
  'PackageExport.EntryNamesInTheCodePageWithTheirUnicodePath'
  'PackageExport.FailureIsReportedAndLeavesNothingBroken'
  'PackageExport.LeavesOutLinksThatLeaveThePackageAndNamesThatAreAPath'
  'PackageExport.RefusesAPackageWhoseNameIsAPath'
  'PackageExport.ChunkedCompressionRoundTrips'
)
filter=$(IFS=:; echo "-${linux_only[*]}")
(cd "$win/tests" && wine kestrum_unit_tests.exe --gtest_brief=1 "--gtest_filter=$filter")
(cd "$win/tests" && wine kestrum_codec_fuzz.exe 5)

echo "== end to end under Wine: a Chinese-named package, Windows against Linux"
if [ ! -x "$linux/src/cli/kestrum-cli" ] || [ ! -x "$linux/src/service/kestrum-photo-service" ]; then
  cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_WERROR=ON >/dev/null
  cmake --build "$linux" -j"$jobs" --target kestrum-cli kestrum-photo-service >/dev/null
fi
work=$(mktemp -d)
service_pid=""
trap '[ -z "$service_pid" ] || kill $service_pid 2>/dev/null; rm -rf "$work"' EXIT

port=0
StartService() {  # data folder; sets url, on the same port each time
  "$linux/src/service/kestrum-photo-service" --config "$root/demo/service/config.json" --data "$1" \
    --port "$port" --quiet >"$1.out" &
  service_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^listening on ' "$1.out" 2>/dev/null && break
    sleep 0.1
  done
  url=$(sed -n 's/^listening on //p' "$1.out")
  [ -n "$url" ] || { echo "the stand-in service did not start" >&2; exit 1; }
  port=${url##*:}
}
StopService() {
  kill "$service_pid"
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
}

# One run of a command line tool on a fresh copy of the package.
Run() {  # side, then the tool's command
  local side=$1
  shift
  local dir="$work/$side/店铺资料"
  mkdir -p "$dir"
  cp -r "$root/demo/shop" "$dir/店铺"
  StartService "$work/$side-service"
  {
    printf '\xff\xfe'
    sed -e "s#file:///{{LOCAL}}/shirt-local.jpg#{{PICTURES}}/shirt-bg.jpg#g" -e "s#{{PICTURES}}#$url/pictures#g" \
      "$root/demo/shop-template.txt" | iconv -f UTF-8 -t UTF-16LE
  } >"$dir/店铺.csv"
  (
    cd "$dir"
    "$@" move --service "$url" --user demo --password demo --repair delete --report 报告.csv 店铺.csv >move.out
    # The same times on both sides, so the archives' entries carry the same.
    find . -exec touch -h -d '2026-12-01 12:00:00' {} +
    "$@" export 店铺.csv 店铺.zip --force >export.out
    "$@" inspect 店铺.csv --json >inspect.json
  )
  StopService
}

Run linux "$linux/src/cli/kestrum-cli"
Run windows wine "$win/src/cli/kestrum-cli.exe"
for f in 店铺.csv 报告.csv 店铺.zip inspect.json export.out; do
  if ! cmp "$work/linux/店铺资料/$f" "$work/windows/店铺资料/$f"; then
    echo "the Windows kestrum-cli wrote $f differently from the Linux one" >&2
    exit 1
  fi
done
echo "end to end: the package, report, archive and listing are those of the Linux build"
