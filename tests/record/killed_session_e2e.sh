#!/usr/bin/env bash
# A session killed outright (SIGKILL: nothing of the process runs again, as Windows' "End
# process") keeps what it wrote: each values line and each recorded frame is with the system as
# soon as it is made, the run of equal frames at rest included, which is written over itself as
# it grows. So the files show the session while it runs, and after the kill the recording replays
# to the window's last picture and its replay writes the very values the killed session wrote.
# (The signals that can be caught are written out before the end: record_replay_e2e.sh.)
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
x_start_xvfb

rec=$X_TMP/killed.rec
values=$X_TMP/killed.values
GFX_RECORD=$rec GFX_VALUES=$values e2e_launch bezier_eight
win=$(x_wait_window "${PROGRAM_CAPTION[bezier_eight]}")
x_wait_drawn "$win" "$X_TMP/drawn.png"
x_wait_line "$values" '^value "P0" ' 30
# P0, near (80, 60), dragged up and to the right (away from the other points) to (160, 20): each
# step once the recording shows the program took it, so the drag never loses its point.
x_mouse_move "$win" 80 60
x_wait_line "$rec" '^80 60 0( |$)' 30
x_button_down 1
for i in $(seq 1 8); do
    x=$((80 + i * 10)) y=$((60 - i * 5))
    x_mouse_move "$win" "$x" "$y"
    x_wait_line "$rec" "^$x $y 1( |\$)" 30
done
x_wait_line "$values" '^value "P0" 160 20 "dragged"$' 30
x_button_up 1
x_wait_line "$values" '^value "P0" 160 20$' 30
# At rest: the run of equal frames grows in the file.
x_mouse_move "$win" 500 400
x_wait_line "$rec" '^500 400 0 x[0-9]{2,}$' 30
x_screenshot "$win" "$X_TMP/last.png"
x_signal KILL
x_wait_exit
x_expect_eq "$X_EXIT" 137 "bezier_eight ended by SIGKILL (128 + 9)"

for file in "$rec" "$values"; do
    [[ $(tail -c 1 "$file" | od -An -tx1 | tr -d ' ') == 0a ]] || x_fail "$file ends inside a line"
done
replayed=$X_TMP/replayed.values
mkdir -p "$X_TMP/replay"
code=0
GFX_BACKEND=headless GFX_SCRIPT=$rec GFX_VALUES=$replayed GFX_PNG_DIR=$X_TMP/replay GFX_PNG_FRAMES=end \
    timeout 60 "$DEMO_BIN_DIR/bezier_eight" </dev/null >/dev/null 2>"$X_TMP/replay.err" || code=$?
x_expect_eq "$code" 3 "exit code of the replay (the recording is used up where the session was killed)"
x_expect_eq "$(x_pixels_differing "$X_TMP/last.png" "$X_TMP/replay/end.png")" 0 \
    "pixels in which the window's last picture and the replay's differ"
cmp -s "$values" "$replayed" || {
    diff "$values" "$replayed" | head -20 >&2
    x_fail "the killed session's values differ from its replay's"
}
echo "killed_session: OK"
