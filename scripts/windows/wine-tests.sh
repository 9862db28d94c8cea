#!/usr/bin/env bash
# The Windows tests under Wine: the unit tests, a short fuzz run of the text
# conversion, and one package with Chinese folder and file names moved,
# repaired, exported and listed by the Windows kestrum-cli.exe against the
# Linux stand-in service, whose results must be byte for byte those of the
# Linux kestrum-cli on the same input; check-update against the stand-in's
# signed release, with the Linux tool's lines and exit statuses; and a
# self-upgrade of a scratch install folder.
#
#   bash scripts/windows/wine-tests.sh BUILD-WIN [LINUX-BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "${1:?the Windows build folder}" && pwd)
linux=$(realpath -m "${2:-${KESTRUM_LINUX_BUILD:-$root/build}}")
# shellcheck source=../stand-in.sh
source "$root/scripts/stand-in.sh"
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

echo "== the programs' subsystems and manifests, from their files"
# shellcheck source=pe.sh
source "$root/scripts/windows/pe.sh"
# The replacement program and the wizard are window programs: a console
# program opens a console window that stays up, and closing it kills the work.
gui=("$win/src/upgrader4/upgrader4.exe")
[ ! -f "$win/src/app/kestrum-mover.exe" ] || gui+=("$win/src/app/kestrum-mover.exe")
CheckSubsystems gui "${gui[@]}"
CheckSubsystems console "$win/src/cli/kestrum-cli.exe" "$win/src/service/kestrum-photo-service.exe"
echo "subsystems: ${#gui[@]} window programs and 2 console programs as they should be"
CheckManifests "$win/src/upgrader4/upgrader4.exe" "$win/src/cli/kestrum-cli.exe" \
  "$win/src/service/kestrum-photo-service.exe"
[ ! -f "$win/src/app/kestrum-mover.exe" ] || CheckManifests --windowed "$win/src/app/kestrum-mover.exe"
echo "manifests: asInvoker, Windows 10 and 11, long paths; the wizard's common controls 6 and DPI awareness"

echo "== unit tests under Wine"
# Cases that assume Linux itself: its folders (/usr, ~/.local), a write
# through a link, Info-ZIP's listing of Unicode names, and "C:name" as a
# plain name.
linux_only=(
  'WriteUnicodeText.WritesThroughALink'
  'PackageExport.EntryNamesInTheCodePageWithTheirUnicodePath'
  'PackageExport.FailureIsReportedAndLeavesNothingBroken'
  'PackageExport.RefusesAPackageWhoseNameIsAPath'
)
filter=$(IFS=:; echo "-${linux_only[*]}")
# A test that hangs fails the run within minutes, named, instead of holding
# it until CI's own limit.
if ! (cd "$win/tests" && timeout 1200 wine kestrum_unit_tests.exe "--gtest_filter=$filter" >"$win/tests/unit.log" 2>&1); then
  grep -a -E '^\[  FAILED  \]|Failure|error:' "$win/tests/unit.log" | head -40 >&2 || true
  echo "the unit tests under Wine failed or hung; the last one started:" \
    "$(grep -a '^\[ RUN      \]' "$win/tests/unit.log" | tail -1)" >&2
  exit 1
fi
tail -1 "$win/tests/unit.log"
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
StartService() {  # data folder [configuration [logged]]; sets url, on the same port each time
  local quiet=(--quiet)
  [ -z "${3:-}" ] || quiet=()
  "$linux/src/service/kestrum-photo-service" --config "${2:-$root/demo/service/config.json}" --data "$1" \
    --port "$port" "${quiet[@]}" >"$1.out" 2>&1 &
  service_pid=$!
  url=$(StandInUrl "$1.out")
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
  DemoCsv "$root/demo/shop-template.txt" "$url" "s#file:///{{LOCAL}}/shirt-local.jpg#{{PICTURES}}/shirt-bg.jpg#g" \
    >"$dir/店铺.csv"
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

echo "== Ctrl-C under Wine: a move stops as on Linux"
# Wine hands a SIGINT to the program as a console control event, which is
# what Ctrl-C in cmd.exe sends. The stand-in answers every request of the
# protocol after 3 s, so the interrupt lands while the move waits on it.
stop="$work/ctrl-c"
mkdir -p "$stop"
sed -e 's/^{/{"delayMs": 3000,/' -e "s#\"\\.\\./pictures\"#\"$root/demo/pictures\"#" \
  "$root/demo/service/config.json" >"$stop/config.json"
StoppedMove() {  # side, then the tool's command
  local side=$1
  shift
  rm -rf "${stop:?}/$side" && mkdir -p "$stop/$side" && cp -r "$root/demo/shop" "$stop/$side/shop"
  StartService "$stop/$side-service" "$stop/config.json" logged
  DemoCsv "$root/demo/shop-template.txt" "$url" >"$stop/$side/shop.csv"
  (cd "$stop/$side" && exec "$@" move --service "$url" --user demo --password demo shop.csv >move.out 2>move.err) &
  local cli=$!
  # Logged in: the move has its Ctrl-C watch and waits on the first analysis.
  for _ in $(seq 1 100); do
    grep -q '^login demo' "$stop/$side-service.out" && break
    sleep 0.1
  done
  sleep 1
  kill -INT "$cli"
  local status=0
  wait "$cli" || status=$?
  kill -KILL "$service_pid"
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
  if [ "$status" != 130 ] || ! grep -q "interrupted; the package keeps what was saved" "$stop/$side/move.err"; then
    echo "Ctrl-C did not stop the $side move as it should (exit status $status):" >&2
    cat "$stop/$side/move.err" >&2
    exit 1
  fi
}
StoppedMove linux "$linux/src/cli/kestrum-cli"
StoppedMove windows wine "$win/src/cli/kestrum-cli.exe"
echo "Ctrl-C: both moves stopped with exit status 130 and the package kept"

# A move that takes its time: the stand-in answers each request after 0.7 s.
probe="$win/tests/kestrum_windows_probe.exe"
slow="$work/slow"
mkdir -p "$slow"
sed -e 's/^{/{"delayMs": 700,/' -e "s#\"\\.\\./pictures\"#\"$root/demo/pictures\"#" \
  "$root/demo/service/config.json" >"$slow/config.json"
Fresh() {  # folder: the demo package there, for the stand-in running now
  rm -rf "$1" && mkdir -p "$1" && cp -r "$root/demo/shop" "$1/shop"
  DemoCsv "$root/demo/shop-template.txt" "$url" >"$1/shop.csv"
  cp "$1/shop.csv" "$1/shop.csv.before"
}
SlowMove() {  # folder: the Windows move of a fresh package there, in the background (cli), past its first item
  Fresh "$1"
  (cd "$1" && exec wine "$win/src/cli/kestrum-cli.exe" move --service "$url" --user demo --password demo \
    --report report.csv shop.csv >move.out 2>move.err) &
  cli=$!
  for _ in $(seq 1 300); do
    grep -q '33%)' "$1/move.out" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the move in $1 did not finish its first item:" >&2
  cat "$1/move.out" "$1/move.err" >&2
  exit 1
}
NewAddresses() {  # package: how many pictures it names by their new address
  iconv -f UTF-16LE -t UTF-8 "$1" | grep -o '/photos/demo/' | wc -l
}
NoTemporaries() {  # folder
  if ls -A "$1" | grep -q 'kestrum-partial'; then
    echo "temporaries were left in $1:" $(ls -A "$1") >&2
    exit 1
  fi
}

echo "== a closed console window under Wine: the move saves before it is ended"
# Windows ends the program once its handler for the event returns (at the
# latest after a few seconds); the probe sends the event as Windows does and
# then ends the program. The first item is finished and no periodic save has
# come yet, so only a save in the handler's time keeps its two new addresses.
StartService "$slow/close-service" "$slow/config.json"
SlowMove "$slow/close"
wine "$probe" console-event kestrum-cli.exe 2
wait "$cli" || true
StopService
if [ "$(NewAddresses "$slow/close/shop.csv")" -lt 2 ]; then
  echo "the closed window ended the move without saving its finished item:" >&2
  cat "$slow/close/move.out" "$slow/close/move.err" >&2
  exit 1
fi
NoTemporaries "$slow/close"
echo "closed window: the finished item was saved before the program was ended"

echo "== a package held open under Wine: refused at the start, stopped mid-move, nothing lost"
# The probe holds the csv file as a spreadsheet does, without delete sharing.
held_open="文件正被其他程序打开（例如 Excel 或 WPS），请关闭后再试。"
Hold() {  # folder: holds its shop.csv until the folder's "release" exists
  rm -f "$1/release" "$1/release.held"
  wine "$probe" hold "$1/shop.csv" "$1/release" &
  holder=$!
  for _ in $(seq 1 300); do
    [ ! -f "$1/release.held" ] || return 0
    sleep 0.1
  done
  echo "the probe did not hold $1/shop.csv" >&2
  exit 1
}
StartService "$slow/held-service" "$root/demo/service/config.json" logged
Fresh "$slow/held"
Hold "$slow/held"
status=0
(cd "$slow/held" && wine "$win/src/cli/kestrum-cli.exe" move --service "$url" --user demo --password demo \
  shop.csv >move.out 2>move.err) || status=$?
touch "$slow/held/release"
wait "$holder"
StopService
if [ "$status" != 5 ] || ! grep -qF "$held_open" "$slow/held/move.out" ||
  ! cmp -s "$slow/held/shop.csv" "$slow/held/shop.csv.before" || grep -q '^POST /moving/new/' "$slow/held-service.out"; then
  echo "a package held open was not refused at the start of the move (exit status $status):" >&2
  cat "$slow/held/move.out" "$slow/held/move.err" >&2
  exit 1
fi
NoTemporaries "$slow/held"
# Held from the middle of the move on: every save fails after its retries, the
# run ends with the sentence, and the report has every picture's result.
StartService "$slow/mid-service" "$slow/config.json"
SlowMove "$slow/mid"
Hold "$slow/mid"
status=0
wait "$cli" || status=$?
touch "$slow/mid/release"
wait "$holder"
StopService
moved=$(grep -c ',已搬家,' "$slow/mid/report.csv" || true)
if [ "$status" != 1 ] || ! grep -qF "$held_open" "$slow/mid/move.out" || [ "$moved" != 3 ] ||
  ! cmp -s "$slow/mid/shop.csv" "$slow/mid/shop.csv.before"; then
  echo "a package held open mid-move did not end the move as it should (exit status $status, $moved in the report):" >&2
  cat "$slow/mid/move.out" "$slow/mid/move.err" >&2
  exit 1
fi
NoTemporaries "$slow/mid"
echo "held open: refused before any picture was sent; held mid-move, the save failed with the cause, the report kept all"

echo "== a package whose path is over 300 characters under Wine: moved and exported"
# Given by its whole path: no program can stand in a folder that deep. The C
# runtime's listing of such a folder shows the current folder instead, so
# a file there must not reach the archive.
deep="$work/deep"
for i in 1 2 3 4 5 6; do deep="$deep/店铺资料目录$(printf 'x%.0s' $(seq 40))$i"; done
mkdir -p "$deep"
StartService "$work/deep-service"
Fresh "$deep"
echo "not the seller's" >"$work/in-the-current-folder.txt"
status=0
(cd "$work" && wine "$win/src/cli/kestrum-cli.exe" move --service "$url" --user demo --password demo \
  "$deep/shop.csv" >deep-move.out 2>&1 && wine "$win/src/cli/kestrum-cli.exe" export "$deep/shop.csv" \
  "$deep/shop.zip" >deep-export.out 2>&1) || status=$?
StopService
packed=$(unzip -Z1 "$deep/shop.zip" 2>/dev/null | LC_ALL=C sort | paste -sd' ')
if [ "$status" != 0 ] || [ "$(NewAddresses "$deep/shop.csv")" != 3 ] || [ "$packed" != "shop.csv shop/main-1.jpg" ]; then
  echo "the package at a ${#deep}-character path was not moved and exported (exit status $status; packed: $packed):" >&2
  cat "$work/deep-move.out" "$work/deep-export.out" >&2
  exit 1
fi
echo "long path: a package ${#deep} characters deep moved and exported"

echo "== links in a package under Wine: what leads out of it is never packed"
# Made on the Linux side: Wine shows a link to a folder as a reparse point,
# a link to a file only through the final path of the opened file.
links="$work/links"
mkdir -p "$links/pkg/shop" "$links/outside"
echo "the seller's secret" >"$links/secret"
echo "o" >"$links/outside/o.txt"
echo "a" >"$links/pkg/shop/a.jpg"
echo "x" >"$links/pkg/shop.csv"
ln -s "$links/secret" "$links/pkg/shop/passwd"   # a file outside, absolute
ln -s ../../secret "$links/pkg/shop/up.jpg"     # a file outside, relative
ln -s "$links/outside" "$links/pkg/shop/home"   # a folder outside, absolute
ln -s ../../outside "$links/pkg/shop/away"      # a folder outside, relative
ln -s a.jpg "$links/pkg/shop/same.jpg"          # inside: packed as its file
(cd "$links" && wine "$win/src/cli/kestrum-cli.exe" export pkg/shop.csv out.zip >export.out 2>&1) || true
packed=$(unzip -Z1 "$links/out.zip" 2>/dev/null | LC_ALL=C sort | paste -sd' ')
left=$(grep -c '（链接指向数据包文件夹以外）' "$links/export.out" || true)
if [ "$packed" != "shop.csv shop/a.jpg shop/same.jpg" ] || [ "$left" != 4 ]; then
  echo "the Windows export packed through links (packed: $packed; $left left out):" >&2
  cat "$links/export.out" >&2
  exit 1
fi
echo "links: 4 leading out left out and told, the one inside packed as its file"

echo "== the password prompt under Wine: a terminal, and none"
# On a terminal Wine gives the program a console, so the prompt reads it with
# echo off as in cmd.exe; "script" provides the terminal. The password is
# typed once the prompt shows, as a seller would.
ask="$work/prompt"
mkdir -p "$ask"
StartService "$ask/service"
DemoCsv "$root/demo/shop-template.txt" "$url" >"$ask/shop.csv"
cp -r "$root/demo/shop" "$ask/shop"
# A terminal's text without its control sequences; Wine's console moves the
# cursor over a space rather than writing it.
Plain() {
  sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$1" 2>/dev/null
}
Prompted() {  # side, what is typed, then the tool's command; prints the exit status and the prompt's line
  local side=$1 typed=$2
  shift 2
  local out="$ask/$side.out"
  rm -f "$ask/typed" "$out"
  mkfifo "$ask/typed"
  # The terminal's shell execs the tool: a shell left waiting in the
  # terminal's process group (dash does not exec on its own) would die of
  # the terminal's interrupt itself and report 130, whatever the tool did.
  (cd "$ask" && exec script -qec "exec $(printf '%q ' "$@") move --service $url --user demo shop.csv" /dev/null \
    <"$ask/typed" >"$out") &
  local cli=$!
  exec 4>"$ask/typed"
  for _ in $(seq 1 300); do
    [[ $(Plain "$out") != *"password for demo:"* ]] || break
    sleep 0.1
  done
  # "|" in what is typed: a pause there, as between two keys. A program
  # that has ended by then reads no more.
  local part parts
  IFS='|' read -ra parts <<<"$typed"
  trap '' PIPE
  for part in "${parts[@]}"; do
    printf '%b' "$part" >&4 2>/dev/null || true
    [ "$part" = "${parts[-1]}" ] || sleep 1
  done
  local status=0
  wait "$cli" || status=$?
  exec 4>&-
  # The prompt's line and whether the login went through. A console may
  # show the "^C" of an interrupt itself (Wine's does now and then, as
  # cmd.exe does): that is the console's, not the prompt's.
  echo "$status"
  Plain "$out" | grep -a -E '^password for demo:|^logged in to' |
    sed -e 's/ *$//' -e 's/ *\^C$//' -e 's/logged in to .*/logged in/' || true
}
# What is typed, and what the prompt's run shows: a plain password; one
# with a character taken back (a terminal sends DEL for Backspace); Ctrl-C,
# which ends either prompt at once (Wine's console turns it into an event,
# which the prompt takes as the character), so the Enter after it is read by
# nobody.
prompts=(
  'demo\r' $'0\npassword for demo:\nlogged in'
  'dex\x7fmo\r' $'0\npassword for demo:\nlogged in'
  'de\x03|\r' $'2\npassword for demo:'
)
for ((i = 0; i < ${#prompts[@]}; i += 2)); do
  linux_says=$(Prompted linux "${prompts[i]}" "$linux/src/cli/kestrum-cli")
  windows_says=$(Prompted windows "${prompts[i]}" wine "$win/src/cli/kestrum-cli.exe")
  if [ "$linux_says" != "$windows_says" ] || [ "$windows_says" != "${prompts[i + 1]}" ]; then
    echo "typed ${prompts[i]}: the Windows password prompt answered differently from the Linux one:" >&2
    diff <(echo "$linux_says") <(echo "$windows_says") >&2 || true
    exit 1
  fi
done
# Without a terminal nothing is asked, as on Linux.
status=0
wine "$win/src/cli/kestrum-cli.exe" move --service "$url" --user demo "$ask/shop.csv" </dev/null 2>"$ask/none.err" || status=$?
if [ "$status" != 2 ] || ! grep -q "no password: give --password" "$ask/none.err"; then
  echo "without a terminal the Windows tool did not refuse as the Linux one (exit status $status)" >&2
  exit 1
fi
# On a console the text goes out as UTF-16, so Chinese shows as itself
# whatever the console's code page; redirected, it stays UTF-8 bytes.
(cd "$ask" && script -qec "wine $(printf '%q' "$win/src/cli/kestrum-cli.exe") inspect 不存在.csv" /dev/null \
  </dev/null >"$ask/console.out") || true
if ! Plain "$ask/console.out" | grep -q "cannot open '不存在.csv'"; then
  echo "Chinese on the Windows console did not show as itself:" >&2
  Plain "$ask/console.out" >&2
  exit 1
fi
# The console's output code page is the seller's before and after a run (a
# batch file reads its later lines in it); Wine's chcp cannot show it, so the
# probe reads it in the same console.
probe_w=$(winepath -w "$probe")
cli_w=$(winepath -w "$win/src/cli/kestrum-cli.exe")
(cd "$ask" && script -qec "wine cmd /c $(printf '%q ' "$probe_w" codepage 936 '&' "$cli_w" inspect shop.csv '&' \
  "$probe_w" codepage)" /dev/null </dev/null >"$ask/codepage.out") || true
pages=$(Plain "$ask/codepage.out" | grep -a -E '^[0-9]+ *$' | tr -d ' ' | paste -sd' ')
if [ "$pages" != "936 936" ]; then
  echo "kestrum-cli left the console's code page changed (before and after: $pages):" >&2
  Plain "$ask/codepage.out" >&2
  exit 1
fi
StopService
echo "password prompt: read without echo as on Linux, Backspace and Ctrl-C as on Linux; no terminal, no prompt;" \
  "Chinese shows on the console, whose code page stays as it was"

echo "== check-update under Wine: the Linux tool's lines and exit statuses"
# The release the stand-in publishes, signed with the Windows build's key;
# both tools are given that key.
update="$work/update"
mkdir -p "$update/files"
cp "$win/tests/kestrum_upgrade_probe_new.exe" "$update/files/kestrum-mover-3.0.5.exe"
printf '{"accounts": [], "updateFolder": "%s"}\n' "$update/files" >"$update/config.json"
StartService "$update/service" "$update/config.json"
key="$win/update-key/kestrum-update"
Publish() {  # info file name, then its lines
  local name=$1
  shift
  printf '%s\r\n' "$@" >"$update/files/$name"
  minisign -S -s "$key.key" -m "$update/files/$name" -t "Kestrum mover 3.0.5" </dev/null >/dev/null
}
Publish updateinfo.inf '#version=3.0.5' "#url=$url/update/kestrum-mover-3.0.5.exe=kestrum-mover.exe" \
  "#sha2561=$(sha256sum "$update/files/kestrum-mover-3.0.5.exe" | cut -d' ' -f1)" '#message={更快}'
Publish refused.inf '#version=3.0.5' "#url=$url/update/kestrum-mover-3.0.5.exe=..\\kestrum-mover.exe" '#sha2561=00'
info="--info-url $url/update"
checks=(
  "$info/updateinfo.inf --version 3.0.4 --public-key $key.pub"
  "$info/updateinfo.inf --version 3.0.5 --public-key $key.pub"
  "$info/updateinfo.inf --version 3.0.4 --public-key $key.pub --json"
  "$info/missing.inf --version 3.0.4 --public-key $key.pub"
  "$info/updateinfo.inf --version 3.0.4 --public-key $linux/update-key/kestrum-update.pub"
  "$info/refused.inf --version 3.0.4 --public-key $key.pub"
  "--info-url http://127.0.0.1:1/updateinfo.inf --version 3.0.4 --public-key $key.pub"
  "--version"
)
for args in "${checks[@]}"; do
  for side in linux windows; do
    tool=("$linux/src/cli/kestrum-cli")
    [ $side = linux ] || tool=(wine "$win/src/cli/kestrum-cli.exe")
    status=0
    # shellcheck disable=SC2086  # the arguments are words
    "${tool[@]}" check-update $args >"$update/$side.out" 2>"$update/$side.err" || status=$?
    echo "$status" >>"$update/$side.out"
  done
  if ! cmp -s "$update/linux.out" "$update/windows.out" || ! cmp -s "$update/linux.err" "$update/windows.err"; then
    echo "check-update $args: the Windows tool answered differently from the Linux one" >&2
    diff "$update/linux.out" "$update/windows.out" >&2 || true
    diff "$update/linux.err" "$update/windows.err" >&2 || true
    exit 1
  fi
done
echo "check-update: ${#checks[@]} cases, the same lines and exit statuses on both"

echo "== a self-upgrade under Wine"
# A scratch install of the self-upgrading probe as kestrum-mover.exe finds
# the signed release, downloads it, hands over to upgrader4.exe and starts
# again as the new version.
# A Chinese name with a space and " +": UTF-16 and quoting all the way, and
# the replacement program's command line split where the restart argument starts.
app="$work/程序 +安装"
mkdir -p "$app"
cp "$win/tests/kestrum_upgrade_probe_old.exe" "$app/kestrum-mover.exe"
new_sha=$(sha256sum "$update/files/kestrum-mover-3.0.5.exe" | cut -d' ' -f1)
export KESTRUM_PROBE_LOG="Z:$work/probe.log"
WaitForLog() {  # text
  for _ in $(seq 1 600); do
    grep -qF "$1" "$work/probe.log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the self-upgrade did not get to \"$1\"; the probe's log:" >&2
  cat "$work/probe.log" >&2 || true
  exit 1
}
OnlyTheNewProgram() {  # what the install folder must hold afterwards, besides the uninstaller's note and the upgrade lock
  local left
  left=$(cd "$app" && ls -A | grep -vxF -e .kestrum-upgraded-files -e kestrum-upgrade.lock || true)
  if [ "$left" != "kestrum-mover.exe" ] || [ "$(sha256sum "$app/kestrum-mover.exe" | cut -d' ' -f1)" != "$new_sha" ]; then
    echo "the install folder does not hold the new program alone:" $left >&2
    exit 1
  fi
}
KESTRUM_PROBE_INFO_URL="$url/update/updateinfo.inf" wine "$app/kestrum-mover.exe"
WaitForLog "after-restart 3.0.5"
wineserver -w
OnlyTheNewProgram
StopService

# The same upgrade finished by the program's own start (its replacement
# program was stopped after the list of checked files was written): the
# running kestrum-mover.exe is set aside as kestrum-mover.exe.old, the new
# one starts, and that start removes the old file.
cp "$win/tests/kestrum_upgrade_probe_old.exe" "$app/kestrum-mover.exe"
cp "$update/files/kestrum-mover-3.0.5.exe" "$app/kestrum-mover.exe.uTMP"
printf 'kestrum-upgrade-pending 2\napp Z:%s/kestrum-mover.exe\nmethod 0\nfile %s %s Z:%s/kestrum-mover.exe\n' \
  "$app" "$(stat -c %s "$app/kestrum-mover.exe.uTMP")" "$new_sha" "$app" >"$app/.kestrum-upgrade-pending"
: >"$work/probe.log"
KESTRUM_PROBE_INFO_URL="http://127.0.0.1:1/updateinfo.inf" wine "$app/kestrum-mover.exe"
WaitForLog "started 3.0.5"
wineserver -w
grep -q "^recovered, set aside" "$work/probe.log" || { echo "the running program was not set aside" >&2; exit 1; }
OnlyTheNewProgram
echo "self-upgrade: the running program replaced, set aside, removed at the next start; the new version runs"
