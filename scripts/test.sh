#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test; builds the Windows programs (the wizard and its installer when
# Qt for Windows is cached) and runs their tests under Wine;
# then builds the core and its unit tests once more with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them there.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=${KESTRUM_JOBS:-2}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

# The wizard for Windows needs Qt for Windows, whose cold build (about 45
# minutes on two cores) does not fit a CI run: it is tested when the cache
# holds it, and the log says so when it does not.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
if [ -f "${KESTRUM_WIN_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrum-win64}/stamps/qt6-base-$qt_version" ]; then
  echo "== Windows build with the wizard and its installer, their tests under Wine"
  bash scripts/windows/build.sh --installer --test
else
  echo "== Windows build, its unit tests and an end-to-end move under Wine"
  bash scripts/windows/build.sh --test
  echo "NOT TESTED: the Windows wizard and its installer; Qt $qt_version for Windows is not in the cache" \
    "(bash scripts/windows/qt.sh builds it, about 45 minutes on two cores)"
fi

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
