#!/usr/bin/env bash
# cubic_bezier in a real window under a private Xvfb, driven with xdotool through the e2e kit and
# recorded with GFX_RECORD, for the browser tests to replay: four points placed with the space
# bar, one of them dragged, the marker swept from the left edge to the right, Esc.
#
#   DEMO_BIN_DIR=build/debug/bin DEMO_PROGRAMS=build/debug/programs.tsv \
#     tests/web/record_in_a_window.sh OUT.rec
#
# Exit code 0 when the program ended on Esc with exit code 0; the kit's failure line otherwise.
[[ $# == 1 ]] || { echo "usage: $0 RECORDING" >&2; exit 2; }
rec=$1
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

x_start_xvfb
GFX_RECORD=$rec e2e_launch cubic_bezier
win=$(x_wait_window "${PROGRAM_CAPTION[cubic_bezier]}")
x_wait_drawn "$win" "$X_TMP/drawn.png"
# Each point is placed where the pointer is when the program takes the key: the next move waits
# until the recording shows the frame that took it there.
for point in 150,420 300,180 480,430 650,200; do
    x=${point%,*} y=${point#*,}
    x_mouse_move "$win" "$x" "$y"
    x_key space
    x_wait_line "$rec" "^$x $y 0 : 32\$"
done
# The drag and the sweep go at a hand's pace, for the replay to show; how many frames each step
# falls into does not matter.
x_mouse_move "$win" 300 180
x_button_down 1
for i in $(seq 1 10); do
    x_mouse_move "$win" $((300 + i * 5)) $((180 - i * 6))
    sleep 0.03
done
x_button_up 1
for x in $(seq 40 60 779); do
    x_mouse_move "$win" "$x" 560
    sleep 0.03
done
sleep 0.2  # a rest at the end
x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "cubic_bezier's exit code"
