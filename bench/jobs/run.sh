#!/usr/bin/env bash
# Several items in flight against a service that takes its time: 2,000 items
# with three pictures each moved by the moving worker over HTTP, against the
# stand-in answering every request after 50 ms with room for 16 at once, with
# jobs 1 (the baseline) and jobs 8. Prints the time ratio (goal at least 6x),
# the client's CPU per picture of each, and whether the two rewritten
# packages are byte-identical. KESTRUM_BENCH_JOBS_ITEMS sets another size.
set -euo pipefail
cd "$(dirname "$0")/../.."
build/bench/jobs/bench_jobs build/src/service/kestrum-photo-service demo/pictures \
  "${KESTRUM_BENCH_JOBS_ITEMS:-2000}" 8
