#!/usr/bin/env bash
# Makes the seller's installer from a Windows build folder (built with the
# wizard): the folder's install rules fill a staging folder, the uninstaller
# gets the list of exactly those files, and makensis (Debian's nsis) writes
# BUILD-WIN/kestrum-mover-<version>-setup.exe, whose path is printed last.
# With a maker's certificate (scripts/windows/sign.sh) every program and
# library in it, the installer and its uninstaller are signed.
#
#   bash scripts/windows/installer.sh BUILD-WIN
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "${1:?the Windows build folder}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $win/CMakeCache.txt" >&2; exit 1; }
[ -f "$win/src/app/kestrum-mover.exe" ] || { echo "the wizard is not built in $win" >&2; exit 1; }

stage=$win/installer-stage
rm -rf "$stage"
cmake --install "$win" --prefix "$stage" --strip >/dev/null
# Signed after stripping (which would break a signature), before packing; the
# installer and its uninstaller are signed as makensis writes them.
sign=$root/scripts/windows/sign.sh
signing=()
if bash "$sign" --signing; then
  mapfile -t programs < <(find "$stage" -iname '*.exe' -o -iname '*.dll')
  bash "$sign" "${programs[@]}"
  signing=(-DSIGN="$sign")
fi

# The uninstaller removes what was installed and nothing else: deepest
# folders last, and a folder only when it has become empty.
remove=$win/installer-remove.nsh
{
  printf '\xef\xbb\xbf'
  (cd "$stage" && find . -type f | sort) | while read -r f; do
    printf 'Delete "$INSTDIR\\%s"\n' "${f#./}" | tr '/' '\\'
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    printf 'RMDir "$INSTDIR\\%s"\n' "${d#./}" | tr '/' '\\'
  done
} >"$remove"
files=$win/installer-files.nsh
printf '\xef\xbb\xbfFile /r "%s/*"\n' "$stage" >"$files"

out=$win/kestrum-mover-$version-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DFILES="$files" -DREMOVE="$remove" -DOUTFILE="$out" \
  "${signing[@]}" "$root/packaging/windows/kestrum-mover.nsi" >/dev/null
echo "$out"
