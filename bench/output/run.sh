#!/usr/bin/env bash
# Export of a generated ~200 MB package (mostly JPEG pictures) against
# `zip -r -6 -q` of the same files, both timed in this run.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec build/bench/output/kestrum_export_bench "$@"
