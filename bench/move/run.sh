#!/usr/bin/env bash
# A whole move against the stand-in on loopback: 20,000 items with three
# pictures each moved by the moving worker in process (run time, the client's
# own CPU time next to the stand-in's, the shares of the run spent saving the
# package and in the display step), then 20,000 items moved by kestrum-cli move
# itself (its wall time against its CPU time, its peak memory), and one item
# with a 10 MB description (peak memory). KESTRUM_BENCH_MOVE_ITEMS and
# KESTRUM_BENCH_MOVE_CLI_ITEMS set other sizes. Then a shop's package (1,000
# items, 5 pictures shared by all, 3 of their own; KESTRUM_BENCH_SHOP_ITEMS
# sets another size) moved by kestrum-cli with and without --no-reuse, at
# --jobs 1 and 8, and once killed half-way and taken up again: the transfers
# sent (goal: the distinct pictures) and the wall times.
set -euo pipefail
cd "$(dirname "$0")/../.."
build/bench/move/bench_move build/src/service/kestrum-photo-service build/src/cli/kestrum-cli demo/pictures \
  "${KESTRUM_BENCH_MOVE_ITEMS:-20000}" "${KESTRUM_BENCH_MOVE_CLI_ITEMS:-20000}"
build/bench/move/bench_move_shop build/src/cli/kestrum-cli demo/pictures "${KESTRUM_BENCH_SHOP_ITEMS:-1000}"
