#!/usr/bin/env bash
# A session recorded in the real window (GFX_RECORD) and replayed headless draws the same
# pixels: the window's screenshot at the end of the session equals the replay's last picture.
# regression's console answers are recorded too, and its replay needs no standard input; a session
# in English replays in English. Then the recording is turned into frames and an animated GIF.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
x_start_xvfb

# A drag in bezier_curve recording into REC: the pointer to (X, Y), the left button held over
# STEPS moves of (DX, DY), released, the pointer at rest at (RX, RY). Each step waits until the
# recording shows a frame that took it, so that none is left out; the rest, until it shows ten
# frames at rest, by when the window shows their picture.
recorded_drag() {  # REC X Y DX DY STEPS RX RY
    local i x y
    x_mouse_move "$win" "$2" "$3"
    x_wait_line "$1" "^$2 $3 0( |\$)"
    x_button_down 1
    for ((i = 1; i <= $6; i++)); do
        x=$(($2 + i * $4)) y=$(($3 + i * $5))
        x_mouse_move "$win" "$x" "$y"
        x_wait_line "$1" "^$x $y 1( |\$)"
    done
    x_button_up 1
    x_mouse_move "$win" "$7" "$8"
    x_wait_rest "$1" "$7" "$8"
}

# Replays RECORDING on PROGRAM headless; its last picture must equal SHOT pixel for pixel. The
# replay ends with CODE: 0 when the program ended as recorded, 3 when the recording stops first.
expect_same_as_replay() {  # PROGRAM RECORDING SHOT [CODE]
    local dir
    dir=$(mktemp -d "$X_TMP/replay_$1.XXXX")
    local code=0
    GFX_BACKEND=headless GFX_SCRIPT=$2 GFX_PNG_DIR=$dir GFX_PNG_FRAMES=end \
        timeout 60 "$DEMO_BIN_DIR/$1" </dev/null >/dev/null 2>"$dir/stderr" || code=$?
    x_expect_eq "$code" "${4:-0}" "$1: exit code of the replay"
    local diff
    diff=$(compare -metric AE "$3" "$dir/end.png" "$dir/diff.png" 2>&1 || true)
    x_expect_eq "$diff" 0 "$1: pixels that differ between the window and the replay"
}

# bezier_curve: a drag with the left button, then the pointer rests.
rec1=$X_TMP/bezier_curve.rec
GFX_RECORD=$rec1 e2e_launch bezier_curve
win=$(x_wait_window "${PROGRAM_CAPTION[bezier_curve]}")
x_wait_drawn "$win" "$X_TMP/drawn.png"
# A second program given the same file is refused at once (exit code 4, one line) and leaves
# the first one's recording whole: the replay below checks it.
second=0
GFX_RECORD=$rec1 timeout 20 "$DEMO_BIN_DIR/lagrange_interpolation" </dev/null >/dev/null \
    2>"$X_TMP/second.err" || second=$?
x_expect_eq "$second" 4 "exit code of a second program recording into the same file"
x_expect_eq "$(cat "$X_TMP/second.err")" \
    "gfx: cannot write the recording $rec1: another running program is writing it; check GFX_RECORD" \
    "the second program's report"
recorded_drag "$rec1" 100 100 25 15 12 600 500
x_screenshot "$win" "$X_TMP/bezier_curve.png"
x_key q
x_wait_exit
x_expect_eq "$X_EXIT" 0 "bezier_curve exit code"
grep -q '^seed ' "$rec1" || x_fail "the recording holds no seed"
grep -qE '^[0-9]+ [0-9]+ 1( |$)' "$rec1" || x_fail "the recording holds no frame with the left button"
expect_same_as_replay bezier_curve "$rec1" "$X_TMP/bezier_curve.png"

# lagrange_interpolation: passes seeded from the clock, a new set on a key, waits in read key.
rec2=$X_TMP/lagrange.rec
GFX_RECORD=$rec2 e2e_launch lagrange_interpolation
win=$(x_wait_window "${PROGRAM_CAPTION[lagrange_interpolation]}")
# Each key once the recording shows the program waiting for it: its passes begun (a seed each;
# Right is two key codes, so two passes) and ten frames at rest after them.
x_wait_line_count "$rec2" '^seed ' 1
x_wait_rest "$rec2"
x_key space
x_wait_line_count "$rec2" '^seed ' 2
x_wait_rest "$rec2"
x_key Right
x_wait_line_count "$rec2" '^seed ' 4
x_wait_rest "$rec2"
x_screenshot "$win" "$X_TMP/lagrange.png"
x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "lagrange_interpolation exit code"
[ "$(grep -c '^seed ' "$rec2")" -ge 3 ] || x_fail "expected a seed for each of the three passes"
expect_same_as_replay lagrange_interpolation "$rec2" "$X_TMP/lagrange.png"

# regression: its two answers read from standard input go into the recording, and the replay
# gives them back with nothing on its standard input.
rec4=$X_TMP/regression.rec
printf '4\n35 pairs\n' >"$X_TMP/answers.txt"
GFX_RECORD=$rec4 e2e_launch regression "$X_TMP/answers.txt"
win=$(x_wait_window "${PROGRAM_CAPTION[regression]}")
: >"$X_TMP/none.png"
x_screenshot_new_picture "$win" "$X_TMP/none.png" "$X_TMP/regression_first.png" "252 252 0"
x_key a
x_screenshot_new_picture "$win" "$X_TMP/regression_first.png" "$X_TMP/regression.png" "252 252 0"
x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "regression exit code"
x_expect_eq "$(grep '^console ' "$rec4" | tr '\n' '|')" 'console "4"|console "35 pairs"|' \
    "the recording's console lines"
expect_same_as_replay regression "$rec4" "$X_TMP/regression.png"

# A session in English: the window opens with the English caption and draws the English message,
# the recording says its language in its second line, and its replay shows English with no
# GFX_LANG set (the Romanian message would differ from the window's picture).
rec5=$X_TMP/english.rec
unset GFX_LANG  # the replay below is asked for no language
GFX_LANG=en GFX_RECORD=$rec5 e2e_launch cubic_bezier
win=$(x_wait_window "CUBIC BEZIER CURVES")
x_wait_drawn "$win" "$X_TMP/drawn.png"
x_wait_rest "$rec5"
x_screenshot "$win" "$X_TMP/english.png"
x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "cubic_bezier in English: exit code"
x_expect_eq "$(sed -n 2p "$rec5")" "language en" "the English recording's second line"
expect_same_as_replay cubic_bezier "$rec5" "$X_TMP/english.png"

# An interrupted session (Ctrl+C in the console) keeps every frame it began: the recording ends
# with a whole line and replays to the window's last picture, then runs out (exit code 3).
rec3=$X_TMP/interrupted.rec
GFX_RECORD=$rec3 x_interruptible e2e_launch bezier_curve
win=$(x_wait_window "${PROGRAM_CAPTION[bezier_curve]}")
x_wait_drawn "$win" "$X_TMP/drawn.png"
recorded_drag "$rec3" 200 150 30 20 8 520 460
x_screenshot "$win" "$X_TMP/interrupted.png"
x_signal INT
x_wait_exit
x_expect_eq "$X_EXIT" 130 "bezier_curve ended by SIGINT (128 + 2)"
[ -s "$rec3" ] || x_fail "the interrupted recording is empty"
[ "$(tail -c 1 "$rec3" | od -An -tx1 | tr -d ' ')" = 0a ] || x_fail "the recording ends inside a line"
grep -qE '^[0-9]+ [0-9]+ 1( |$)' "$rec3" || x_fail "the interrupted recording holds no frame with the left button"
expect_same_as_replay bezier_curve "$rec3" "$X_TMP/interrupted.png" 3

# The recording as an animation.
"$root/scripts/render_recording.sh" bezier_curve "$rec1" "$X_TMP/anim" 10 "$DEMO_BIN_DIR" \
    </dev/null >/dev/null 2>"$X_TMP/render.log" || { cat "$X_TMP/render.log" >&2; x_fail "render_recording failed"; }
[ -s "$X_TMP/anim/bezier_curve.gif" ] || x_fail "no GIF"
# One picture per tenth of a second of the session (over a second and a half), and the GIF holds
# each run of equal pictures once: how many runs depends on how many of the drag's moves each
# frame took in, which a slow build under load makes fewer; it must move all the same.
ticks=$(find "$X_TMP/anim/frames" -name '*.png' | wc -l)
[ "$ticks" -ge 10 ] || x_fail "the animation has only $ticks pictures"
frames=$(identify "$X_TMP/anim/bezier_curve.gif" | wc -l)
[ "$frames" -ge 3 ] || x_fail "the GIF has only $frames frames"
[ "$frames" -le "$ticks" ] || x_fail "the GIF has more frames ($frames) than pictures ($ticks)"
echo "record_replay: OK"
