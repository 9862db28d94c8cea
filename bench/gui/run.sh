#!/usr/bin/env bash
# The wizard's worst UI stall while the 20,000-item package loads and while a
# move runs against the stand-in service.
set -euo pipefail
[ -x build/bench/gui/kestrum-bench-gui ] || { echo "wizard not built; skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/package/kestrum-bench-package generate "$work/p20k.csv" 20000
build/bench/gui/kestrum-bench-gui "$work/p20k.csv" 15
build/bench/gui/kestrum-bench-gui "$work/p20k.csv" 15 8
