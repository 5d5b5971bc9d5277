#!/usr/bin/env bash
# The values written beside a recording in the real window (GFX_VALUES with GFX_RECORD) are the
# values its headless replay writes, line for line and frame for frame: a teacher can keep them
# beside the recording. A drag in bezier_eight, and lagrange_interpolation's value under the
# pointer while it waits for a key.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
x_start_xvfb

# Replays RECORDING on PROGRAM headless with its values; they must equal VALUES.
expect_same_values_as_replay() {  # PROGRAM RECORDING VALUES
    local replayed=$X_TMP/$1.replayed.values code=0
    GFX_BACKEND=headless GFX_SCRIPT=$2 GFX_VALUES=$replayed \
        timeout 60 "$DEMO_BIN_DIR/$1" </dev/null >/dev/null 2>"$X_TMP/$1.replay.err" || code=$?
    x_expect_eq "$code" 0 "$1: exit code of the replay"
    cmp -s "$3" "$replayed" || {
        diff "$3" "$replayed" | head -20 >&2
        x_fail "$1: the replay's values differ from the window's"
    }
}

# bezier_eight: point 0 dragged, released, then a key.
values1=$X_TMP/bezier_eight.values
GFX_RECORD=$X_TMP/bezier_eight.rec GFX_VALUES=$values1 e2e_launch bezier_eight
win=$(x_wait_window "${PROGRAM_CAPTION[bezier_eight]}")
# Each step waits until the files show that the program took the one before.
x_wait_line "$values1" '^value "P0" '
x_mouse_move "$win" 80 60
x_wait_line "$X_TMP/bezier_eight.rec" '^80 60 0( |$)'
x_button_down 1
# Up and to the right, away from the other points: no other one comes nearer on the way.
for i in $(seq 1 8); do
    x=$((80 + i * 10)) y=$((60 - i * 5))
    x_mouse_move "$win" "$x" "$y"
    x_wait_line "$X_TMP/bezier_eight.rec" "^$x $y 1( |\$)"
done
x_wait_line "$values1" '^value "P0" 160 20 "dragged"$'
x_button_up 1
x_wait_line "$values1" '^value "P0" 160 20$'
x_mouse_move "$win" 500 400
x_wait_line "$X_TMP/bezier_eight.rec" '^500 400 0( |$)'
x_key q
x_wait_exit
x_expect_eq "$X_EXIT" 0 "bezier_eight exit code"
grep -q '^value "P0" 160 20 "dragged"$' "$values1" || {
    grep P0 "$values1" >&2
    x_fail "no line of P0 dragged to (160, 20)"
}
grep -q '^value "P0" 160 20$' "$values1" || x_fail "no line of P0 released at (160, 20)"
grep -q '^frame [0-9]*$' "$values1" || x_fail "the values name no frame"
expect_same_values_as_replay bezier_eight "$X_TMP/bezier_eight.rec" "$values1"

# lagrange_interpolation: the pointer moves while the program waits for a key.
values2=$X_TMP/lagrange.values
GFX_RECORD=$X_TMP/lagrange.rec GFX_VALUES=$values2 e2e_launch lagrange_interpolation
win=$(x_wait_window "${PROGRAM_CAPTION[lagrange_interpolation]}")
x_wait_line "$values2" '^value "P9" '
for x in 100 250 400; do
    x_mouse_move "$win" "$x" 300
    x_wait_line "$values2" "^value \"pointer x\" $x\$"
done
x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "lagrange_interpolation exit code"
for x in 100 250 400; do
    grep -q "^value \"pointer x\" $x\$" "$values2" || x_fail "no value under the pointer at x = $x"
done
expect_same_values_as_replay lagrange_interpolation "$X_TMP/lagrange.rec" "$values2"
echo "values_beside_recording: OK"
