#!/usr/bin/env bash
# Makes the programs' menu icons from their README pictures: each docs/pictures/NAME.png, whole,
# as a small dark screen with rounded corners on a transparent square, in the sizes of
# OUT_DIR/SIZExSIZE/NAME.png. The `icons` target writes them into packaging/icons, where they are
# committed like the pictures; a test makes them again and compares.
# Usage: cmake/make_icons.sh OUT_DIR NAME...
# Needs ImageMagick (convert).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 OUT_DIR NAME..." >&2; exit 2; }
out=$1
shift
sizes=(48 128 256)

for name in "$@"; do
  picture=$root/docs/pictures/$name.png
  [ -f "$picture" ] || { echo "no $picture" >&2; exit 1; }
  for size in "${sizes[@]}"; do
    margin=$((size / 16))
    w=$((size - 2 * margin))
    h=$((w * 3 / 4))
    # The programs draw one-pixel lines; shrunk 4 to 19 times they would fade out, so they are
    # first widened to about half the shrink factor.
    grow=$(((800 * 50 / w + 50) / 100))
    corner=$((size / 10))
    frame=1
    [ "$size" -ge 128 ] && frame=2
    mkdir -p "$out/${size}x$size"
    convert "$picture" -morphology Dilate "Disk:$grow" -filter Box -resize "${w}x$h!" \
      \( -size "${w}x$h" xc:none -fill white \
         -draw "roundrectangle 0,0,$((w - 1)),$((h - 1)),$corner,$corner" \) \
      -alpha set -compose DstIn -composite -compose Over \
      -fill none -stroke 'rgb(120,120,120)' -strokewidth "$frame" \
      -draw "roundrectangle 0,0,$((w - 1)),$((h - 1)),$corner,$corner" \
      -background none -gravity center -extent "${size}x$size" \
      -strip -define png:exclude-chunks=date,time "PNG32:$out/${size}x$size/$name.png"
    echo "$out/${size}x$size/$name.png"
  done
done
