# Sourced by the scripts that run the wizard under Wine: the Linux stand-in
# service on loopback and an X server of their own, both stopped with Wine
# and the scratch folder when the script ends. Set root, linux and work
# first.

# shellcheck source=../stand-in.sh
source "$root/scripts/stand-in.sh"

service_pid=""
xvfb_pid=""
Cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap Cleanup EXIT

# StartStandIn CONFIG: (re)starts the stand-in with that configuration and
# exports its address as KESTRUM_SERVICE_URL, which the wizard reads.
StartStandIn() {
  if [ ! -x "$linux/src/service/kestrum-photo-service" ]; then
    cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_WERROR=ON >/dev/null
    cmake --build "$linux" -j"${KESTRUM_JOBS:-2}" --target kestrum-photo-service >/dev/null
  fi
  if [ -n "${service_pid:-}" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  mkdir -p "$work/service"
  "$linux/src/service/kestrum-photo-service" --config "$1" --data "$work/service" --port 0 --quiet \
    >"$work/service.out" 2>&1 &
  service_pid=$!
  KESTRUM_SERVICE_URL=$(StandInUrl "$work/service.out")
  if [ -z "$KESTRUM_SERVICE_URL" ]; then
    echo "FAIL: the stand-in service did not start: $(cat "$work/service.out")" >&2
    exit 1
  fi
  export KESTRUM_SERVICE_URL
}

# StartXvfb: an X server on a free-looking display, as DISPLAY.
StartXvfb() {
  local display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 50); do
    xwininfo -root >/dev/null 2>&1 && break
    sleep 0.2
  done
}
