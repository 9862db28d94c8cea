#!/usr/bin/env bash
# The upgrader's downloader against `curl -s -o` on a 64 MB loopback file,
# then the same at 16 MB, to show that peak memory does not follow the size.
set -euo pipefail
cd "$(dirname "$0")/../.."
build/bench/upgrader/bench_upgrader_download 64 3
build/bench/upgrader/bench_upgrader_download 16 3
# The whole upgrade on loopback, and the UI thread during a large check.
if [ -x build/bench/upgrader/bench_upgrader_upgrade ]; then
  build/bench/upgrader/bench_upgrader_upgrade $(cat build/bench/upgrader/upgrade-bench-args) 3
fi
