#!/usr/bin/env bash
# The main job on this machine: installs what is missing, builds, starts the
# stand-in photo service with a demo account, and moves the pictures of a
# demo package. With a display the wizard opens; without one (or with
# --headless) the command-line tool does the same job and exports the package.
# With --update the stand-in also publishes a newer, signed build of the
# wizard: a copy of the wizard offers it at start-up and installs it (headless:
# kestrum-cli check-update shows what is offered).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=stand-in.sh
source scripts/stand-in.sh

headless=0
update=0
for arg in "$@"; do
  case $arg in
    --headless) headless=1 ;;
    --update) update=1 ;;
    *) echo "usage: scripts/demo.sh [--headless] [--update]" >&2; exit 2 ;;
  esac
done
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

config=$demo/service/config.json
if [ "$update" = 1 ]; then
  [ -z "$bin" ] || { echo "--update publishes a newer build: run it with a build, not an installed copy" >&2; exit 2; }
  cmake --build build --target kestrum-mover-next -j"${KESTRUM_JOBS:-2}" >/dev/null
  # The copy that upgrades itself (the build's own program stays as it is)
  # and the release it finds: the same wizard saying it is 3.0.5.
  mkdir -p "$work/installed" "$work/update"
  cp build/src/app/kestrum-mover "$work/installed/kestrum-mover"
  mover=$work/installed/kestrum-mover
  cp build/src/app/kestrum-mover-next "$work/update/kestrum-mover"
  sed -e "s#\"folder\": \"../pictures\"}\]#\"folder\": \"$demo/pictures\"}], \"updateFolder\": \"$work/update\"#" \
    "$demo/service/config.json" >"$work/service-config.json"
  config=$work/service-config.json
fi

# The stand-in service on a free loopback port; it also serves the pictures
# the demo package points at.
"$service" --config "$config" --data "$work/service-data" \
  --port 0 --quiet >"$work/service.out" &
service_pid=$!
trap 'kill $service_pid 2>/dev/null; wait $service_pid 2>/dev/null || true' EXIT
url=$(StandInUrl "$work/service.out")
[ -n "$url" ] || { echo "the stand-in service did not start" >&2; exit 1; }
echo "== stand-in photo service at $url (account demo / demo)"

# The package as the listing assistant writes it: UTF-16LE behind FF FE.
DemoCsv "$demo/shop-template.txt" "$url" "s#{{LOCAL}}#$work/local#g" >"$work/shop.csv"
echo "== demo package: $work/shop.csv (and its folder $work/shop)"

if [ "$update" = 1 ]; then
  # Signed with the key pair the build made, which the build trusts.
  printf '#version=3.0.5\r\n#url=%s\r\n#sha2561=%s\r\n#message={%s\r\n%s}\r\n' \
    "$url/update/kestrum-mover" "$(sha256sum "$work/update/kestrum-mover" | cut -d' ' -f1)" \
    "Kestrum数据包工具 3.0.5（演示版本）。" "新版本只在窗口标题中显示新的版本号。" >"$work/update/updateinfo.inf"
  minisign -S -s build/update-key/kestrum-update.key -m "$work/update/updateinfo.inf" \
    -t "Kestrum mover 3.0.5" </dev/null >/dev/null
  echo "== release 3.0.5 published at $url/update/updateinfo.inf (signed)"
  "$cli" check-update --info-url "$url/update/updateinfo.inf" --version 3.0.4 || true
fi

if [ "$headless" = 0 ]; then
  echo "== opening the wizard: log in as demo / demo, choose $work/shop.csv"
  [ "$update" = 1 ] && echo "   it offers release 3.0.5 first: choose [Y]是, then [O]确定; it starts again as V3.0.5"
  KESTRUM_SERVICE_URL=$url "$mover"
  # The upgraded wizard runs on after the first one has ended; the service
  # stays up while it does.
  if [ "$update" = 1 ]; then
    sleep 2
    while pgrep -f "^$work/installed/kestrum-mover" >/dev/null; do sleep 1; done
  fi
  exit 0
fi
[ "$update" = 1 ] && echo "== (installing the update needs the wizard, so a display; the headless job goes on)"

echo "== moving the pictures"
"$cli" move --service "$url" --user demo --password demo "$work/shop.csv"
echo "== exporting the distribution package"
"$cli" export "$work/shop.csv" "$work/shop.zip" --force
echo "== the package now"
"$cli" inspect "$work/shop.csv"
echo
echo "results: $work/shop.csv (rewritten), $work/shop.zip (exported), $work/service-data (the moved pictures)"
