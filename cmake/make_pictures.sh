#!/usr/bin/env bash
# Makes the README pictures (the `pictures` target): each docs/pictures/NAME.script is run
# headless on the built program NAME, and the visual page at the end of the run becomes
# docs/pictures/NAME.png. Optional beside it: NAME.stdin (standard input), NAME.seed (the fixed
# seed; default 1).
# Usage: cmake/make_pictures.sh BIN_DIR NAME...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 BIN_DIR NAME..." >&2; exit 2; }
bin=$1
shift
for name in "$@"; do
  script=$root/docs/pictures/$name.script
  [ -f "$script" ] || { echo "no $script: every program has a picture" >&2; exit 1; }
  tmp=$(mktemp -d)
  seed=1
  [ -f "$root/docs/pictures/$name.seed" ] && seed=$(cat "$root/docs/pictures/$name.seed")
  stdin=/dev/null
  [ -f "$root/docs/pictures/$name.stdin" ] && stdin=$root/docs/pictures/$name.stdin
  code=0
  GFX_BACKEND=headless GFX_SCRIPT=$script GFX_SEED=$seed GFX_PNG_DIR=$tmp GFX_PNG_FRAMES=end \
    "$bin/$name" <"$stdin" >/dev/null || code=$?
  # A run that did not end on the program's own key (0) did not play the script to its end.
  if [ "$code" -ne 0 ] || [ ! -f "$tmp/end.png" ]; then
    echo "$name: exit code $code$([ -f "$tmp/end.png" ] || echo ', no picture'); docs/pictures/$name.png is left as it was" >&2
    rm -rf "$tmp"
    exit 1
  fi
  cp "$tmp/end.png" "$root/docs/pictures/$name.png"
  rm -rf "$tmp"
  echo "docs/pictures/$name.png"
done
