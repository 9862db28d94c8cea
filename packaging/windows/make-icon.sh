#!/usr/bin/env bash
# Writes packaging/windows/kestrum-mover.ico, the Windows program's and its
# installer's icon, from the desktop icon packaging/com.kestrum.Mover.svg
# (Debian's librsvg2-bin). Run it again after changing the drawing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(16 24 32 48 64 256)
for s in "${sizes[@]}"; do
  rsvg-convert -w "$s" -h "$s" "$here/../com.kestrum.Mover.svg" -o "$work/$s.png"
done
# An icon file is a directory of PNG images (Windows Vista and later).
python3 - "$here/kestrum-mover.ico" "$work" "${sizes[@]}" <<'PY'
import struct, sys
out, work, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
images = [open(f"{work}/{s}.png", "rb").read() for s in sizes]
head = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for s, png in zip(sizes, images):
    head += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
open(out, "wb").write(head + b"".join(images))
PY
