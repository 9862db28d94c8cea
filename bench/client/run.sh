#!/usr/bin/env bash
# The photo-service client against a bare libcurl loop sending the same
# download requests to the stand-in service on loopback.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
build/src/service/kestrum-photo-service --config demo/service/config.json --data "$work/data" --port 0 --quiet \
  >"$work/out" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do grep -q '^listening on ' "$work/out" && break; sleep 0.1; done
KESTRUM_BENCH_SERVICE=$(sed -n 's/^listening on //p' "$work/out") build/bench/client/bench_client_overhead 2000
