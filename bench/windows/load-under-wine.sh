#!/usr/bin/env bash
# kestrum-cli inspect of the 20,000-item package: the Windows program under
# Wine against the Linux program on the same machine, best of three each.
# Wine's own start-up (kestrum-cli.exe --version) is shown apart and taken
# off the Windows time before the ratio. Needs build/ (Linux, with the
# benchmarks) and build-win/ (scripts/windows/build.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
gen=build/bench/package/kestrum-bench-package
linux=build/src/cli/kestrum-cli
windows=build-win/src/cli/kestrum-cli.exe
export WINEPREFIX=${KESTRUM_WINEPREFIX:-$PWD/build-win/wineprefix} WINEARCH=win64 WINEDEBUG=-all LANG=zh_CN.UTF-8
unset DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$PWD/bench/timing.sh"

"$gen" generate "$work/p20k.csv" 20000
wine "$windows" --version >/dev/null  # the first start sets the prefix up
start=$(best wine "$windows" --version)
win=$(best wine "$windows" inspect "$work/p20k.csv")
lin=$(best "$linux" inspect "$work/p20k.csv")
printf 'Wine start-up %.3f s\n' "$start"
printf 'inspect, 20000 items: Windows under Wine %.3f s (%.3f s less the start-up), Linux %.3f s, ratio %.2f\n' \
  "$win" "$(echo "$win - $start" | bc -l)" "$lin" "$(echo "($win - $start) / $lin" | bc -l)"
