#!/usr/bin/env bash
# A session recorded in the real window (GFX_RECORD) and replayed headless draws the same
# pixels: the window's screenshot at the end of the session equals the replay's last picture.
# regression's console answers are recorded too, and its replay needs no standard input. Then
# the recording is turned into frames and an animated GIF.
source "$E2E_LIB"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
e2e_start_xvfb

# Replays RECORDING on PROGRAM headless; its last picture must equal SHOT pixel for pixel. The
# replay ends with CODE: 0 when the program ended as recorded, 3 when the recording stops first.
expect_same_as_replay() {  # PROGRAM RECORDING SHOT [CODE]
    local dir
    dir=$(mktemp -d "$E2E_TMP/replay_$1.XXXX")
    local code=0
    GFX_BACKEND=headless GFX_SCRIPT=$2 GFX_PNG_DIR=$dir GFX_PNG_FRAMES=end \
        timeout 60 "$DEMO_BIN_DIR/$1" </dev/null >/dev/null 2>"$dir/stderr" || code=$?
    e2e_expect_eq "$code" "${4:-0}" "$1: exit code of the replay"
    local diff
    diff=$(compare -metric AE "$3" "$dir/end.png" "$dir/diff.png" 2>&1 || true)
    e2e_expect_eq "$diff" 0 "$1: pixels that differ between the window and the replay"
}

# Waits until the window shows something: a slow start (a sanitizer build) must not swallow
# the input that follows.
wait_drawn() {  # WHAT
    local shot=$E2E_TMP/drawn.png deadline=$((SECONDS + 60))
    until e2e_screenshot "$shot" && [[ $(convert "$shot" -format '%[fx:maxima>0]' info:) == 1 ]]; do
        ((SECONDS < deadline)) || e2e_fail "$1 drew nothing in 60 s"
        sleep 0.2
    done
}

# bezier_curve: a drag with the left button, then the pointer rests.
rec1=$E2E_TMP/bezier_curve.rec
GFX_RECORD=$rec1 e2e_launch bezier_curve
e2e_wait_window "${E2E_CAPTION[bezier_curve]}"
wait_drawn bezier_curve
# A second program given the same file is refused at once (exit code 4, one line) and leaves
# the first one's recording whole: the replay below checks it.
second=0
GFX_RECORD=$rec1 timeout 20 "$DEMO_BIN_DIR/lagrange_interpolation" </dev/null >/dev/null \
    2>"$E2E_TMP/second.err" || second=$?
e2e_expect_eq "$second" 4 "exit code of a second program recording into the same file"
e2e_expect_eq "$(cat "$E2E_TMP/second.err")" \
    "gfx: cannot write the recording $rec1: another running program is writing it; check GFX_RECORD" \
    "the second program's report"
e2e_mouse_move 100 100
sleep 0.3
e2e_button_down 1
for i in $(seq 1 12); do e2e_mouse_move $((100 + i * 25)) $((100 + i * 15)); sleep 0.05; done
e2e_button_up 1
e2e_mouse_move 600 500
sleep 0.5
e2e_screenshot "$E2E_TMP/bezier_curve.png"
e2e_key q
e2e_wait_exit
e2e_expect_eq "$E2E_EXIT" 0 "bezier_curve exit code"
grep -q '^seed ' "$rec1" || e2e_fail "the recording holds no seed"
grep -qE '^[0-9]+ [0-9]+ 1( |$)' "$rec1" || e2e_fail "the recording holds no frame with the left button"
expect_same_as_replay bezier_curve "$rec1" "$E2E_TMP/bezier_curve.png"

# lagrange_interpolation: passes seeded from the clock, a new set on a key, waits in read key.
rec2=$E2E_TMP/lagrange.rec
GFX_RECORD=$rec2 e2e_launch lagrange_interpolation
e2e_wait_window "${E2E_CAPTION[lagrange_interpolation]}"
wait_drawn lagrange_interpolation
sleep 0.3
e2e_key space
sleep 0.3
e2e_key Right
sleep 0.5
e2e_screenshot "$E2E_TMP/lagrange.png"
e2e_key Escape
e2e_wait_exit
e2e_expect_eq "$E2E_EXIT" 0 "lagrange_interpolation exit code"
[ "$(grep -c '^seed ' "$rec2")" -ge 3 ] || e2e_fail "expected a seed for each of the three passes"
expect_same_as_replay lagrange_interpolation "$rec2" "$E2E_TMP/lagrange.png"

# regression: its two answers read from standard input go into the recording, and the replay
# gives them back with nothing on its standard input.
rec4=$E2E_TMP/regression.rec
printf '4\n35 pairs\n' >"$E2E_TMP/answers.txt"
GFX_RECORD=$rec4 e2e_launch regression "$E2E_TMP/answers.txt"
e2e_wait_window "${E2E_CAPTION[regression]}"
: >"$E2E_TMP/none.png"
e2e_screenshot_new_picture "$E2E_TMP/none.png" "$E2E_TMP/regression_first.png" "252 252 0"
e2e_key a
e2e_screenshot_new_picture "$E2E_TMP/regression_first.png" "$E2E_TMP/regression.png" "252 252 0"
e2e_key Escape
e2e_wait_exit
e2e_expect_eq "$E2E_EXIT" 0 "regression exit code"
e2e_expect_eq "$(grep '^console ' "$rec4" | tr '\n' '|')" 'console "4"|console "35 pairs"|' \
    "the recording's console lines"
expect_same_as_replay regression "$rec4" "$E2E_TMP/regression.png"

# An interrupted session (Ctrl+C in the console) keeps every frame it began: the recording ends
# with a whole line and replays to the window's last picture, then runs out (exit code 3).
rec3=$E2E_TMP/interrupted.rec
GFX_RECORD=$rec3 e2e_launch_interruptible bezier_curve
e2e_wait_window "${E2E_CAPTION[bezier_curve]}"
wait_drawn bezier_curve
e2e_mouse_move 200 150
sleep 0.3
e2e_button_down 1
for i in $(seq 1 8); do e2e_mouse_move $((200 + i * 30)) $((150 + i * 20)); sleep 0.05; done
e2e_button_up 1
e2e_mouse_move 520 460
sleep 0.5
e2e_screenshot "$E2E_TMP/interrupted.png"
e2e_signal INT
e2e_wait_exit
e2e_expect_eq "$E2E_EXIT" 130 "bezier_curve ended by SIGINT (128 + 2)"
[ -s "$rec3" ] || e2e_fail "the interrupted recording is empty"
[ "$(tail -c 1 "$rec3" | od -An -tx1 | tr -d ' ')" = 0a ] || e2e_fail "the recording ends inside a line"
grep -qE '^[0-9]+ [0-9]+ 1( |$)' "$rec3" || e2e_fail "the interrupted recording holds no frame with the left button"
expect_same_as_replay bezier_curve "$rec3" "$E2E_TMP/interrupted.png" 3

# The recording as an animation.
"$root/scripts/render_recording.sh" bezier_curve "$rec1" "$E2E_TMP/anim" 10 "$DEMO_BIN_DIR" \
    </dev/null >/dev/null 2>"$E2E_TMP/render.log" || { cat "$E2E_TMP/render.log" >&2; e2e_fail "render_recording failed"; }
[ -s "$E2E_TMP/anim/bezier_curve.gif" ] || e2e_fail "no GIF"
# One picture per tenth of a second of the session (over a second and a half), and the GIF holds
# each run of equal pictures once: how many runs depends on how many of the drag's moves each
# frame took in, which a slow build under load makes fewer; it must move all the same.
ticks=$(find "$E2E_TMP/anim/frames" -name '*.png' | wc -l)
[ "$ticks" -ge 10 ] || e2e_fail "the animation has only $ticks pictures"
frames=$(identify "$E2E_TMP/anim/bezier_curve.gif" | wc -l)
[ "$frames" -ge 3 ] || e2e_fail "the GIF has only $frames frames"
[ "$frames" -le "$ticks" ] || e2e_fail "the GIF has more frames ($frames) than pictures ($ticks)"
echo "record_replay: OK"
