#!/usr/bin/env bash
# Makes docs/pictures/recording.gif, the README's example of a recorded session, and the site's
# web/recordings/cubic_bezier_wave.rec (the `example_recording` target): cubic_bezier in a real
# window under a private Xvfb, driven by xdotool, recorded with GFX_RECORD and rendered by
# scripts/render_recording.sh.
# Usage: cmake/make_example_recording.sh BIN_DIR PROGRAMS_TSV
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 BIN_DIR PROGRAMS_TSV" >&2; exit 2; }
export DEMO_BIN_DIR=$1 DEMO_PROGRAMS=$2
# shellcheck source=../tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"
x_start_xvfb
rec=$X_TMP/cubic_bezier.rec
GFX_RECORD=$rec e2e_launch cubic_bezier
win=$(x_wait_window "${PROGRAM_CAPTION[cubic_bezier]}")
sleep 0.5
for p in "150 420" "300 180" "480 430" "650 200"; do
    read -r x y <<<"$p"
    x_mouse_move "$win" "$x" "$y"; sleep 0.3
    x_key space; sleep 0.3
done
# Drag the second point with the left button, then its handle with the right one.
x_mouse_move "$win" 300 180; sleep 0.2
x_button_down 1
for i in $(seq 1 15); do x_mouse_move "$win" $((300 + i * 4)) $((180 - i * 6)); sleep 0.04; done
x_button_up 1
x_mouse_move "$win" 350 90; sleep 0.2
x_button_down 3
for i in $(seq 1 15); do x_mouse_move "$win" $((350 - i * 8)) $((90 + i * 3)); sleep 0.04; done
x_button_up 3
# Sweep the marker along the chain.
for x in $(seq 20 30 780); do x_mouse_move "$win" "$x" 560; sleep 0.04; done
sleep 0.3
x_key Escape
x_wait_exit
"$root/scripts/render_recording.sh" cubic_bezier "$rec" "$X_TMP/out" 12 "$DEMO_BIN_DIR" 50 </dev/null
cp "$X_TMP/out/cubic_bezier.gif" "$root/docs/pictures/recording.gif"
cp "$rec" "$root/web/recordings/cubic_bezier_wave.rec"
echo "docs/pictures/recording.gif"
