#!/usr/bin/env bash
# Runs every module's benchmark (bench/*/run.sh) against the build in build/
# and prints its ratios against a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${KESTRUM_JOBS:-2}" >/dev/null
for script in bench/*/run.sh; do
  [ -n "${1:-}" ] && [[ "$script" != *"/$1/"* ]] && continue
  echo "== $script"
  bash "$script"
done
