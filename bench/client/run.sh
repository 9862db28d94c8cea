#!/usr/bin/env bash
# The photo-service client against a bare libcurl loop, on loopback.
set -euo pipefail
cd "$(dirname "$0")/../.."
build/bench/client/bench_client_overhead 2000
