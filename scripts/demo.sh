#!/usr/bin/env bash
# The main job on this machine: installs what is missing, builds, and runs the
# bundled demo package through the product.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${KESTRUM_JOBS:-2}"

echo "== the demo package, as the wizard loads it"
./build/src/cli/kestrum-cli inspect demo/shop.csv
