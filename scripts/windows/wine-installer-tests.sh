#!/usr/bin/env bash
# The seller's installer under Wine, in a scratch prefix with the Chinese
# locale and an X server of its own (Xvfb): a silent install per user, the
# shortcuts and the uninstall entry; the installed wizard starts against the
# Linux stand-in service on loopback and shows its main window by its title
# (screenshot into SHOTS, default screenshots/windows beside the installer;
# SHOTS=docs/screenshots/windows refreshes the picture in docs/), a silent
# install over it gives up, a second start hands over and ends while the
# running wizard comes to the front; one
# self-upgrade replaces the running program with a signed release the
# stand-in publishes, restarts it and shows its version in the Apps list; a
# silent uninstall removes every program file and what upgrades leave, and
# leaves the seller's package backups and settings alone.
# Then the same install, upgrade and uninstall in a folder whose name is
# Chinese and has a space, where a second install without /D= goes too.
#
#   bash scripts/windows/wine-installer-tests.sh SETUP.EXE [LINUX-BUILD]
#   bash scripts/windows/wine-installer-tests.sh --install-only SETUP.EXE
# Without the installer (Qt for Windows not built) it says so and passes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
install_only=""
if [ "${1:-}" = --install-only ]; then
  install_only=1
  shift
fi
setup=${1:?the installer, kestrum-mover-<version>-setup.exe}
linux=$(realpath -m "${2:-${KESTRUM_LINUX_BUILD:-$root/build}}")
shots=${SHOTS:-$(dirname "$setup")/screenshots/windows}
if [ ! -f "$setup" ]; then
  echo "installer tests skipped: no $setup (bash scripts/windows/build.sh --installer makes it)"
  exit 0
fi
setup=$(realpath "$setup")
version=$(basename "$setup" | sed -n 's/^kestrum-mover-\(.*\)-setup\.exe$/\1/p')
title="Kestrum数据包工具V$version"
name="Kestrum搬家工具"

work=$(mktemp -d)
# shellcheck source=wine-desktop.sh
source "$root/scripts/windows/wine-desktop.sh"
Fail() {
  echo "FAIL: $*" >&2
  exit 1
}

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all LANG=zh_CN.UTF-8
unset DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -w
# Wine links the desktop and the document folders to the Linux home folder;
# shortcuts and files written there must stay inside the scratch prefix.
users=$WINEPREFIX/drive_c/users/$(id -un)
for link in "$users"/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir "$link"
  fi
done
programs=$users/AppData/Local/Programs/Kestrum

echo "== silent install"
wine "$setup" /S
wineserver -w
[ -f "$programs/kestrum-mover.exe" ] || Fail "no kestrum-mover.exe in %LOCALAPPDATA%\\Programs\\Kestrum"
[ -f "$programs/uninstall.exe" ] || Fail "no uninstaller"
[ -f "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$name.lnk" ] || Fail "no start-menu shortcut"
[ -f "$users/Desktop/$name.lnk" ] || Fail "no desktop shortcut"
grep -q 'Uninstall\\\\KestrumMover' "$WINEPREFIX/user.reg" || Fail "no uninstall entry under HKEY_CURRENT_USER"
! grep -q 'KestrumMover' "$WINEPREFIX/system.reg" || Fail "the install wrote to HKEY_LOCAL_MACHINE"
echo "installed per user into $programs"

# Wine supplies builtin copies of DLLs that Windows lacks (zlib1, the mingw
# C++ runtime), so a program that would not start on Windows starts here:
# every DLL the installed files import that comes with the toolchain, not
# with Windows, must be installed beside them.
toolchain_dlls=$(find /usr/x86_64-w64-mingw32/lib /usr/lib/gcc/x86_64-w64-mingw32 -iname '*.dll' -printf '%f\n' |
  tr '[:upper:]' '[:lower:]' | sort -u)
while read -r f; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$f" | awk '/DLL Name:/ {print tolower($3)}'); do
    if grep -qxF "$dll" <<<"$toolchain_dlls" && [ -z "$(find "$programs" -maxdepth 1 -iname "$dll")" ]; then
      Fail "${f#"$programs"/} needs $dll, which Windows does not have and the installer does not ship"
    fi
  done
done < <(find "$programs" -iname '*.exe' -o -iname '*.dll')
echo "every DLL the programs import is Windows' own or installed with them"

# Signed with the maker's certificate (or the test run's): every program and
# library installed, the uninstaller the installer wrote among them.
if bash "$root/scripts/windows/sign.sh" --signing; then
  mapfile -t signed < <(find "$programs" -iname '*.exe' -o -iname '*.dll')
  bash "$root/scripts/windows/sign.sh" --verify "${signed[@]}" || Fail "installed files without a valid signature"
  echo "signatures: all ${#signed[@]} installed programs and libraries, the uninstaller among them"
fi

if [ -z "$install_only" ]; then
  echo "== the installed wizard"
  StartStandIn "$root/demo/service/config.json"
  StartXvfb

  MainWindows() { xwininfo -root -tree 2>/dev/null | grep -c "\"$title\"" || true; }
  (cd "$programs" && wine kestrum-mover.exe) >"$work/wizard.log" 2>&1 &
  wizard=$!
  disown "$wizard"  # its end under wineserver -k is no news
  for _ in $(seq 120); do
    [ "$(MainWindows)" -ge 1 ] && break
    kill -0 $wizard 2>/dev/null || Fail "the wizard ended without a window: $(cat "$work/wizard.log")"
    sleep 0.5
  done
  [ "$(MainWindows)" -ge 1 ] || Fail "no window titled $title"
  echo "main window: $title"
  sleep 2  # the pictures of the first page
  mkdir -p "$shots"
  g++ -std=c++20 -fPIC $(pkg-config --cflags Qt6Gui) "$root/scripts/windows/ScreenGrab.cpp" \
    $(pkg-config --libs Qt6Gui) -o "$work/screen-grab"
  geometry=$(xwininfo -name "$title" | awk -F: '/Absolute upper-left X|Absolute upper-left Y|Width|Height/ {printf "%d ", $2}')
  # shellcheck disable=SC2086
  "$work/screen-grab" "$shots/login-page.png" $geometry
  echo "screenshot: $shots/login-page.png"

  echo "== over the running wizard, a silent install gives up"
  status=0
  wine "$setup" /S || status=$?
  [ "$status" -eq 2 ] || Fail "a silent install over the running wizard ended with status $status, not 2"
  [ -f "$programs/kestrum-mover.exe" ] || Fail "the running wizard's program is gone"

  echo "== a second start hands over and ends, and the running wizard comes to the front"
  # Another program's window above the wizard's (xwininfo lists the top one first).
  xmessage -geometry 300x100+0+0 "another program" >/dev/null 2>&1 &
  other=$!
  for _ in $(seq 50); do
    other_id=$(xdotool search --name '^xmessage$' 2>/dev/null | head -1) || true
    [ -n "$other_id" ] && break
    sleep 0.2
  done
  xdotool windowraise "$other_id"
  TopWindow() { xwininfo -root -children | grep -o -E "\"(xmessage|$title)\"" | head -1; }
  [ "$(TopWindow)" = '"xmessage"' ] || Fail "the other program's window did not come above the wizard"
  start=$SECONDS
  (cd "$programs" && timeout 60 wine kestrum-mover.exe) || Fail "the second start did not end with status 0"
  echo "the second start ended after $((SECONDS - start)) s"
  [ "$(MainWindows)" -eq 1 ] || Fail "$(MainWindows) main windows after the second start"
  kill -0 $wizard 2>/dev/null || Fail "the first instance ended"
  for _ in $(seq 25); do
    [ "$(TopWindow)" = "\"$title\"" ] && break
    sleep 0.2
  done
  [ "$(TopWindow)" = "\"$title\"" ] || Fail "the running wizard did not come to the front"
  kill $other
  wineserver -k

  echo "== one self-upgrade of the installed program"
  # The release: the same wizard saying it is $next_version, signed with the
  # key the build made and built into the installed program.
  win=$(dirname "$setup")
  next=$win/src/app/kestrum-mover-next.exe
  [ -f "$next" ] || Fail "no $next (cmake --build $win --target kestrum-mover-next)"
  next_version=$(strings -el "$next" | grep -A1 -x 'ProductVersion' | tail -1)
  [ -n "$next_version" ] && [ "$next_version" != "$version" ] || Fail "the release's version is '$next_version'"
  mkdir -p "$work/update"
  cp "$next" "$work/update/kestrum-mover.exe"
  sed -e "s#\"folder\": \"../pictures\"}\]#\"folder\": \"$root/demo/pictures\"}], \"updateFolder\": \"$work/update\"#" \
    "$root/demo/service/config.json" >"$work/service-update.json"
  StartStandIn "$work/service-update.json"
  printf '#version=%s\r\n#url=%s\r\n#sha2561=%s\r\n#message={%s}\r\n' "$next_version" \
    "$KESTRUM_SERVICE_URL/update/kestrum-mover.exe" "$(sha256sum "$next" | cut -d' ' -f1)" \
    "Kestrum数据包工具 $next_version。" >"$work/update/updateinfo.inf"
  minisign -S -s "$win/update-key/kestrum-update.key" -m "$work/update/updateinfo.inf" -t "Kestrum mover $next_version" \
    </dev/null >/dev/null

  # The seller answers the question with its key, Y, and the finished
  # download with O, which does nothing while the download runs.
  upgrader_title="Kestrum数据包工具升级程序"
  new_title="Kestrum数据包工具V$next_version"
  Press() {  # key
    local id
    id=$(xdotool search --name "$upgrader_title" 2>/dev/null | head -1) || true
    [ -z "$id" ] || xdotool windowfocus --sync "$id" key "$1" 2>/dev/null || true
  }
  # Starts the program installed in $programs, which finds the release and
  # upgrades itself to it.
  UpgradeInstalled() {
    (cd "$programs" && wine kestrum-mover.exe) >"$work/wizard.log" 2>&1 &
    wizard=$!
    disown "$wizard"  # its end under wineserver -k is no news
    for _ in $(seq 120); do
      [ -n "$(xdotool search --name "$upgrader_title" 2>/dev/null)" ] && break
      sleep 0.5
    done
    [ -n "$(xdotool search --name "$upgrader_title" 2>/dev/null)" ] || Fail "the wizard offered no upgrade"
    sleep 1
    Press y
    for _ in $(seq 120); do
      xwininfo -root -tree 2>/dev/null | grep -q "\"$new_title\"" && break
      sleep 1
      Press o
    done
    xwininfo -root -tree | grep -q "\"$new_title\"" || Fail "no window titled $new_title after the upgrade"
    cmp -s "$next" "$programs/kestrum-mover.exe" || Fail "the installed program is not the release"
    [ ! -e "$programs/kestrum-mover.exe.old" ] || Fail "the replaced program is left beside the new one"
    echo "upgraded in place and restarted: $new_title"
    wineserver -k
    # The Apps list shows the version now installed.
    wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KestrumMover' /v DisplayVersion |
      grep -q "$next_version" || Fail "the Apps list does not show $next_version after the upgrade"
  }
  UpgradeInstalled
fi

echo "== silent uninstall"
# What the seller made with the program stays: the package backups beside it
# and the remembered login.
mkdir -p "$programs/csvbak"
echo backup >"$programs/csvbak/bakcsv_20261213120000.csv"
# What upgrades leave: an unfinished download and the upgrade's notes.
echo part >"$programs/Qt6Core.dll.uTMP"
echo notes >"$programs/.kestrum-upgrade-downloads"
wine reg add 'HKCU\software\kestrum\kestrummove' /v username /d seller /f >/dev/null
wine "$programs/uninstall.exe" /S
# The uninstaller copies itself to the temporary folder and runs from there.
sleep 3
wineserver -w
left=$(cd "$programs" && find . -type f ! -path './csvbak/*' | sort)
[ -z "$left" ] || Fail "program files left behind: $left"
[ -f "$programs/csvbak/bakcsv_20261213120000.csv" ] || Fail "the package backups were removed"
[ ! -e "$users/Desktop/$name.lnk" ] || Fail "the desktop shortcut is left"
[ ! -e "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$name.lnk" ] || Fail "the start-menu shortcut is left"
! grep -q 'Uninstall\\\\KestrumMover' "$WINEPREFIX/user.reg" || Fail "the uninstall entry is left"
grep -qi 'software\\\\kestrum\\\\kestrummove' "$WINEPREFIX/user.reg" || Fail "a silent uninstall removed the settings"
echo "uninstalled: no program file left, backups and settings kept"

if [ -z "$install_only" ]; then
  echo "== into a folder whose name is Chinese and has a space: install, upgrade, uninstall"
  # As under a Chinese user name, or where the seller chose.
  programs="$WINEPREFIX/drive_c/卖家的程序/Kestrum 工具"
  # /D= takes the rest of the command line as it stands, spaces and all, as
  # a seller types it; cmd passes the line on unquoted.
  wine cmd /c "$(winepath -w "$setup") /S /D=$(winepath -w "$programs")"
  wineserver -w
  [ -f "$programs/kestrum-mover.exe" ] || Fail "nothing installed into $programs"
  # A second install without /D= goes where the first one went.
  wine "$setup" /S
  wineserver -w
  [ ! -e "$users/AppData/Local/Programs/Kestrum/kestrum-mover.exe" ] ||
    Fail "a second install went into the default folder, not into $programs"
  UpgradeInstalled
  wine "$programs/uninstall.exe" /S
  sleep 3
  wineserver -w
  [ ! -d "$programs" ] || Fail "left behind in the Chinese folder: $(cd "$programs" && find . | sort)"
  echo "installed, upgraded and uninstalled in $programs"
fi
echo "installer tests passed"
