#!/usr/bin/env bash
# Loading and saving a large package against iconv doing the same
# conversion of the same file, in the same run; best of three each. Our
# save also flushes the file to disk before renaming it over the package.
set -euo pipefail
bin=build/bench/package/kestrum-bench-package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../timing.sh"
best_of() {  # best value of field 2 printed by three runs of our tool
  local b=""
  for _ in 1 2 3; do
    local t; t=$("$@" | awk '{print $2}')
    if [ -z "$b" ] || (( $(echo "$t < $b" | bc -l) )); then b=$t; fi
  done
  echo "$b"
}

"$bin" generate "$work/p20k.csv" 20000
"$bin" generate "$work/p40k.csv" 40000
"$bin" generate "$work/plain20k.csv" 20000 plain
"$bin" generate "$work/plain40k.csv" 40000 plain
size=$(stat -c %s "$work/p20k.csv")
tail -c +3 "$work/p20k.csv" > "$work/p20k.u16"
iconv -f UTF-16LE -t GBK "$work/p20k.u16" > "$work/p20k.gbk"

iconv_dec=$(best iconv -f UTF-16LE -t GBK "$work/p20k.u16")
# Saving writes a file, so its baseline writes one too, in the same folder.
iconv_enc=$(best sh -c "iconv -f GBK -t UTF-16LE '$work/p20k.gbk' > '$work/iconv-out.u16'")
load=$(best_of "$bin" load "$work/p20k.csv")
load2=$(best_of "$bin" load "$work/p40k.csv")
plain=$(best_of "$bin" load "$work/plain20k.csv")
plain2=$(best_of "$bin" load "$work/plain40k.csv")
save=$(best_of "$bin" save "$work/p20k.csv" "$work/out.csv")
peak_kb=$("$bin" load "$work/p20k.csv" | awk '{print $4}')

printf 'package: 20000 items, %.1f MB as UTF-16LE\n' "$(echo "$size / 1048576" | bc -l)"
printf 'load  %.3f s   iconv decode %.3f s   ratio %.2f   (goal <= 2)\n' "$load" "$iconv_dec" "$(echo "$load / $iconv_dec" | bc -l)"
printf 'save  %.3f s   iconv encode %.3f s   ratio %.2f   (goal <= 2)\n' "$save" "$iconv_enc" "$(echo "$save / $iconv_enc" | bc -l)"
printf 'peak memory of a load %.1f MB = %.2f x the file   (goal <= 4)\n' "$(echo "$peak_kb / 1024" | bc -l)" "$(echo "$peak_kb * 1024 / $size" | bc -l)"
printf 'load of twice the package %.3f s = %.2f x   (goal <= 2.2)\n' "$load2" "$(echo "$load2 / $load" | bc -l)"
printf 'same with references that are never stripped: %.3f s, twice the package %.3f s = %.2f x   (goal <= 2.2)\n' "$plain" "$plain2" "$(echo "$plain2 / $plain" | bc -l)"
