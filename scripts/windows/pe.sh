# Sourced by the Windows test scripts: what a built program's PE header
# says, read without Windows.

# PeSubsystem FILE: "gui", "console", or the subsystem's number.
PeSubsystem() {
  local header subsystem
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  # Behind "PE\0\0" (4 bytes), the file header (20) and 68 bytes of the optional header.
  subsystem=$(od -An -tu2 -j$((header + 92)) -N2 "$1" | tr -d ' ')
  case $subsystem in
    2) echo gui ;;
    3) echo console ;;
    *) echo "$subsystem" ;;
  esac
}

# CheckSubsystems EXPECTED FILE...: fails naming every program of another subsystem.
CheckSubsystems() {
  local expected=$1 f found bad=0
  shift
  for f in "$@"; do
    found=$(PeSubsystem "$f")
    if [ "$found" != "$expected" ]; then
      echo "$(basename "$f") is a $found program, not a $expected one" >&2
      bad=1
    fi
  done
  return $bad
}

# PeManifest FILE: the application manifest in the program's resources.
PeManifest() {
  local rsrc
  rsrc=$(mktemp)
  x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$1" "$rsrc" 2>/dev/null || true
  LC_ALL=C tr '\0' '\n' <"$rsrc" | sed -n '/<assembly/,/<\/assembly>/p'
  rm -f "$rsrc"
}

# CheckManifests [--windowed] FILE...: each program runs as its user, on
# Windows 10 and 11, with long paths; a windowed one also with common
# controls 6 and per-monitor DPI awareness.
CheckManifests() {
  local wants=('level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '>true</longPathAware>')
  if [ "$1" = --windowed ]; then
    wants+=('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' '>PerMonitorV2</dpiAwareness>')
    shift
  fi
  local f manifest want bad=0
  for f in "$@"; do
    manifest=$(PeManifest "$f")
    for want in "${wants[@]}"; do
      if ! grep -qF "$want" <<<"$manifest"; then
        echo "$(basename "$f"): its manifest lacks $want" >&2
        bad=1
      fi
    done
  done
  return $bad
}
