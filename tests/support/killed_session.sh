# shellcheck shell=bash
# A bezier_eight session killed outright, for the kits of both builds (tests/record/
# killed_session_e2e.sh with SIGKILL, tests/windows/wine_outputs_e2e.sh with taskkill /f): a drag
# whose every step waits until the files show the program took it (which they do only if each
# line reaches the system as it is made), then the kill, then the files checked against a replay
# on the Linux build. Sourced after a kit (the x_ functions).

# Drives the window WIN of bezier_eight recording into REC with its values in VALUES: P0, near
# (80, 60), dragged up and to the right (away from the other points) to (160, 20), released, then
# the pointer at rest elsewhere until the run of equal frames has grown in the file; the window's
# last picture into SHOT.
killed_session_drive() {  # WIN REC VALUES SHOT
    local win=$1 rec=$2 values=$3 i x y
    x_wait_line "$values" '^value "P0" ' 30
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
    x_mouse_move "$win" 500 400
    x_wait_line "$rec" '^500 400 0 x[0-9]{2,}$' 30
    x_screenshot "$win" "$4"
}

# After the kill: both files end with a whole line; the recording, replayed headless by the Linux
# build in LINUX_BIN, runs out (3) on the picture SHOT and writes VALUES again, line for line.
killed_session_check() {  # REC VALUES SHOT LINUX_BIN
    local rec=$1 values=$2 file code=0 replay=$X_TMP/killed_replay
    for file in "$rec" "$values"; do
        [[ $(tail -c 1 "$file" | od -An -tx1 | tr -d ' ') == 0a ]] || x_fail "$file ends inside a line"
    done
    mkdir -p "$replay"
    GFX_BACKEND=headless GFX_SCRIPT=$rec GFX_VALUES=$replay/values GFX_PNG_DIR=$replay GFX_PNG_FRAMES=end \
        timeout 60 "$4/bezier_eight" </dev/null >/dev/null 2>"$replay/stderr" || code=$?
    x_expect_eq "$code" 3 "exit code of the killed session's replay (the recording is used up)"
    x_expect_eq "$(x_pixels_differing "$3" "$replay/end.png")" 0 \
        "pixels in which the window's last picture and the replay's differ"
    cmp -s "$values" "$replay/values" || {
        diff "$values" "$replay/values" | head -20 >&2
        x_fail "the killed session's values differ from its replay's"
    }
}
