#!/usr/bin/env bash
# Makes every raster icon from tessamo.svg. The results are checked in, so a build never needs
# these tools; run this again after editing the SVG and commit what it writes.
#
# Needs (Debian): librsvg2-bin (rsvg-convert), imagemagick (convert), icnsutils (png2icns).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
svg="$here/tessamo.svg"

missing=()
for tool in rsvg-convert convert png2icns; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "make-icons.sh: missing ${missing[*]}; apt-get install librsvg2-bin imagemagick icnsutils" >&2
  exit 1
fi

work="$(mktemp -d)"
mkdir -p "$here/hicolor"
trap 'rm -rf "$work"' EXIT

# Each size is rendered from the vector on its own, so small sizes stay crisp instead of being
# scaled down from a large bitmap.
for size in 16 22 24 32 48 64 128 256 512; do
  rsvg-convert --width "$size" --height "$size" --format png "$svg" --output "$work/$size.png"
  # The hicolor theme's sizes, installed and packaged.
  install -m 644 "$work/$size.png" "$here/hicolor/${size}x${size}.png"
done

install -m 644 "$work/32.png" "$here/32x32.png"
install -m 644 "$work/128.png" "$here/128x128.png"
install -m 644 "$work/256.png" "$here/128x128@2x.png"

png2icns "$work/icon.icns" "$work/16.png" "$work/32.png" "$work/48.png" "$work/128.png" \
  "$work/256.png" "$work/512.png" >/dev/null
install -m 644 "$work/icon.icns" "$here/icon.icns"

# PNG32: keeps every entry 32-bit with alpha; no date chunks, so reruns give the same bytes.
convert -define png:exclude-chunks=date,time \
  "PNG32:$work/16.png" "PNG32:$work/24.png" "PNG32:$work/32.png" "PNG32:$work/48.png" \
  "PNG32:$work/64.png" "PNG32:$work/256.png" "$work/icon.ico"
install -m 644 "$work/icon.ico" "$here/icon.ico"

echo "make-icons.sh: wrote hicolor/*.png 32x32.png 128x128.png 128x128@2x.png icon.icns icon.ico in $here"
