#!/usr/bin/env bash
# The main job on this machine: installs what is missing, builds, starts the
# stand-in photo service with a demo account, and moves the pictures of a
# demo package. With a display the wizard opens; without one (or with
# --headless) the command-line tool does the same job and exports the package.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

headless=0
[ "${1:-}" = "--headless" ] && headless=1
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && headless=1

# KESTRUM_PROGRAMS and KESTRUM_DEMO_FILES run the demo with an installed or
# unpacked copy (its bin and share/kestrum/demo folders) instead of a build.
bin=${KESTRUM_PROGRAMS:-}
demo=${KESTRUM_DEMO_FILES:-$root/demo}
if [ -z "$bin" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"${KESTRUM_JOBS:-2}"
fi
service=${bin:-./build/src/service}/kestrum-photo-service
cli=${bin:-./build/src/cli}/kestrum-cli
mover=${bin:-./build/src/app}/kestrum-mover

work=${KESTRUM_DEMO_DIR:-$root/out/demo}
rm -rf "$work"
mkdir -p "$work/local"
cp -r "$demo/shop" "$work/shop"
cp "$demo"/local/*.jpg "$work/local/"

# The stand-in service on a free loopback port; it also serves the pictures
# the demo package points at.
"$service" --config "$demo/service/config.json" --data "$work/service-data" \
  --port 0 --quiet >"$work/service.out" &
service_pid=$!
trap 'kill $service_pid 2>/dev/null; wait $service_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q '^listening on ' "$work/service.out" 2>/dev/null && break
  sleep 0.1
done
url=$(sed -n 's/^listening on //p' "$work/service.out")
[ -n "$url" ] || { echo "the stand-in service did not start" >&2; exit 1; }
echo "== stand-in photo service at $url (account demo / demo)"

# The package as the listing assistant writes it: UTF-16LE behind FF FE.
{
  printf '\xff\xfe'
  sed -e "s#{{PICTURES}}#$url/pictures#g" -e "s#{{LOCAL}}#$work/local#g" "$demo/shop-template.txt" |
    iconv -f UTF-8 -t UTF-16LE
} >"$work/shop.csv"
echo "== demo package: $work/shop.csv (and its folder $work/shop)"

if [ "$headless" = 0 ]; then
  echo "== opening the wizard: log in as demo / demo, choose $work/shop.csv"
  KESTRUM_SERVICE_URL=$url "$mover"
  exit 0
fi

echo "== moving the pictures"
"$cli" move --service "$url" --user demo --password demo "$work/shop.csv"
echo "== exporting the distribution package"
"$cli" export "$work/shop.csv" "$work/shop.zip" --force
echo "== the package now"
"$cli" inspect "$work/shop.csv"
echo
echo "results: $work/shop.csv (rewritten), $work/shop.zip (exported), $work/service-data (the moved pictures)"
