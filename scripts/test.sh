#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test; builds the Windows programs (the wizard and its installer, with
# Qt for Windows built first when the cache lacks it) and runs their tests
# under Wine;
# then builds the core and its unit tests once more with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them there.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The Windows build's packages too, now: the early build below then runs no
# apt-get beside the foreground's.
bash scripts/windows/deps.sh --packages

jobs=${KESTRUM_JOBS:-2}
# Qt for Windows takes about 25 minutes on a machine that has not built it
# yet. Started now, niced, with the other Windows libraries, it takes the
# processor time the Linux build and tests leave idle; build.sh below waits
# for it (both scripts hold a lock) and then finds it built. A failure here
# shows again there, in the foreground.
mkdir -p build-win
setsid bash -c 'nice -n 19 bash scripts/windows/deps.sh && bash scripts/windows/qt.sh' \
  >build-win/early-build.log 2>&1 </dev/null &
early=$!
trap 'kill -- -$early 2>/dev/null || true' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

# The wizard for Windows needs Qt for Windows: on a machine whose cache does
# not hold it yet, build.sh builds it first (about 25 minutes on two cores).
echo "== Windows build with the wizard and its installer, their tests under Wine"
bash scripts/windows/build.sh --installer --test

echo "== sanitizer build (core and unit tests)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRUM_SANITIZE=ON -DKESTRUM_WERROR=ON \
  -DKESTRUM_BUILD_GUI=OFF -DKESTRUM_BUILD_TOOLS=OFF >/dev/null
cmake --build build-asan -j"$jobs" --target kestrum_unit_tests kestrum_codec_fuzz
echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600 -L unit

echo "== ThreadSanitizer build (core, service and command line, with their tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRUM_TSAN=ON -DKESTRUM_BUILD_GUI=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target kestrum_unit_tests kestrum_codec_fuzz kestrum_service_tests \
  kestrum_e2e_tests kestrum-cli kestrum-photo-service
echo "== unit, service and end-to-end tests under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan-suppressions.txt" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 900 -L 'unit|service|e2e' -E CodecPiecesFuzz

bash scripts/install-check.sh
