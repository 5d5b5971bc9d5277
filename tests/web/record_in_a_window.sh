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
source "${E2E_LIB:-$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh}"

e2e_start_xvfb
GFX_RECORD=$rec e2e_launch cubic_bezier
e2e_wait_window "${E2E_CAPTION[cubic_bezier]}"
sleep 0.3
for point in 150,420 300,180 480,430 650,200; do
    e2e_mouse_move "${point%,*}" "${point#*,}"
    sleep 0.15
    e2e_key space
    sleep 0.15
done
e2e_mouse_move 300 180
e2e_button_down 1
for i in $(seq 1 10); do
    e2e_mouse_move $((300 + i * 5)) $((180 - i * 6))
    sleep 0.03
done
e2e_button_up 1
for x in $(seq 40 60 779); do
    e2e_mouse_move "$x" 560
    sleep 0.03
done
sleep 0.2
e2e_key Escape
e2e_wait_exit 20
e2e_expect_eq "$E2E_EXIT" 0 "cubic_bezier's exit code"
