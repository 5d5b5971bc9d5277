#!/usr/bin/env bash
# Each program of the table in its window under Wine, as a Windows user meets it: its caption and
# an 800 x 600 client area; a drag with the left button (which moves a point of a program that
# draws every frame or while a button is held); the close box, which queues 0, 107 (a program
# that ends on any key ends on it with 0, the others go on); its end key, which ends it with 0.
# Every session is recorded with GFX_RECORD into a folder named with letters outside every
# Windows code page, and the recording replays on the Linux build to the picture the window
# showed last, pixel for pixel. regression gets its two answers on standard input.
#
# Environment: WIN_BIN_DIR, DEMO_BIN_DIR (the Linux programs), DEMO_PROGRAMS (programs.tsv),
# WIN_SESSION (the shared Wine session, else one of its own).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"
linux_bin=${DEMO_BIN_DIR:?DEMO_BIN_DIR names the Linux programs}
program_table_read "${DEMO_PROGRAMS:?DEMO_PROGRAMS names programs.tsv}" caption ends console text loop ||
    x_fail "the table of the programs"

win_start_xvfb
win_make_prefix

records=$X_TMP/Ștefan
mkdir -p "$records"

# Replays RECORDING on the Linux build; the window's last picture SHOT must be one of the
# replay's pictures of its last frames, pixel for pixel: the end when nothing moves by itself,
# a frame or two before it where something does (the numbers of cubic_bezier circle, the marker
# of bspline runs), as the screenshot was taken a moment before the end key.
expect_replay_shows() {  # PROGRAM RECORDING SHOT
    local dir=$X_TMP/replay_$1 code=0 frames list=end stdin=$X_TMP/$1.stdin
    x_answers "$1" "$stdin"
    for pass in end frames; do
        rm -rf "$dir"
        mkdir -p "$dir"
        if [[ $pass == frames ]]; then
            frames=$(awk '/^[ \t]*(#|seed|$)/ { next } { n += ($4 ~ /^x[0-9]+$/) ? substr($4, 2) : 1 } END { print n + 0 }' "$2")
            list=$(seq -s, $((frames > 120 ? frames - 120 : 1)) "$frames")
        fi
        GFX_BACKEND=headless GFX_SCRIPT=$2 GFX_PNG_DIR=$dir GFX_PNG_FRAMES=$list \
            timeout 60 "$linux_bin/$1" <"$stdin" >/dev/null 2>"$dir/stderr" || code=$?
        x_expect_eq "$code" 0 "$1: exit code of the recording's replay on Linux ($(cat "$dir/stderr"))"
        local picture
        for picture in $(find "$dir" -name '*.png' | sort -r); do
            [[ $(x_pixels_differing "$3" "$picture") == 0 ]] && return 0
        done
    done
    x_fail "$1: the window under Wine showed no picture of the replay's last frames on Linux"
}

# Starts PROGRAM recording into RECORDING, and waits for its window to show something.
start() {  # PROGRAM RECORDING
    local stdin=$X_TMP/$1.stdin
    x_answers "$1" "$stdin"
    win_launch --stdin "$stdin" --env "GFX_RECORD=$(win_path "$2")" "$1.exe"
    win=$(x_wait_window "${PROGRAM_CAPTION[$1]}")
    x_expect_size "$win" 800 600
    # A program that draws only while a button is held shows nothing before the first press: its
    # recording shows it taking frames.
    if [[ ${PROGRAM_LOOP[$1]} == button ]]; then
        x_wait_line "$2" '^[0-9]+ [0-9]+ [0-9]+( |$)'
    else
        x_wait_drawn "$win" "$X_TMP/drawn.png"
    fi
}

# A drag with the left button from (200, 150) to (320, 240), then the pointer rests away from it;
# each step once the recording REC shows that the program took the one before.
drag() {  # REC
    x_mouse_move "$win" 200 150
    x_wait_line "$1" '^200 150 0( |$)'
    x_button_down 1
    local i x y
    for i in $(seq 1 8); do
        x=$((200 + i * 15)) y=$((150 + i * 11))
        x_mouse_move "$win" "$x" "$y"
        x_wait_line "$1" "^$x $y 1( |\$)"
    done
    x_button_up 1
    x_mouse_move "$win" 600 450
    x_wait_rest "$1" 600 450
}

# A key pressed with the pointer at (150, 110) before the drag, where the program starts with no
# point to drag: cubic_bezier appends its first point on the space bar.
declare -A before_drag=([cubic_bezier]=space)

# Programs named as arguments only, when some are (to look at one while changing it).
(($# > 0)) && PROGRAMS=("$@")
for name in "${PROGRAMS[@]}"; do
    caption=${PROGRAM_CAPTION[$name]}
    rec=$records/$name.rec
    start "$name" "$rec"
    before=$X_TMP/$name.before.png
    if [[ -n ${before_drag[$name]:-} ]]; then
        x_mouse_move "$win" 150 110
        x_key "${before_drag[$name]}"
        x_wait_line "$rec" '^150 110 0 : '
        x_wait_rest "$rec" 150 110
    fi
    x_screenshot "$win" "$before"
    drag "$rec"
    shot=$X_TMP/$name.png
    x_screenshot "$win" "$shot"
    if [[ ${PROGRAM_LOOP[$name]} != pass ]] && [[ $(x_pixels_differing "$before" "$shot") == 0 ]]; then
        x_fail "$name: the drag changed nothing in the window"
    fi
    grep -qE '^[0-9]+ [0-9]+ 1( |$)' "$rec" || x_fail "$name: the recording holds no frame with the left button"

    if [[ ${PROGRAM_ENDS[$name]} == any ]]; then
        # Any key ends it, so the close box is tried on a second start.
        # shellcheck disable=SC2046  # one key name per word
        x_key $(x_end_keys "$name")
        x_wait_exit
        x_expect_eq "$X_EXIT" 0 "$name: exit code after its end key"
        expect_replay_shows "$name" "$rec" "$shot"

        start "$name" "$rec"
        win_tool close "$caption" || x_fail "$name: no window '$caption' for the close box"
        x_wait_exit
        x_expect_eq "$X_EXIT" 0 "$name: exit code after the close box"
        x_wait_line "$rec" ': 0 107$'
    else
        win_tool close "$caption" || x_fail "$name: no window '$caption' for the close box"
        x_wait_line "$rec" ': 0 107$'
        # Time to end, if the close box ended it (a slower machine only looks for less long).
        sleep 0.5
        kill -0 "$X_PID" 2>/dev/null || x_fail "$name: the close box ended it, but its end key is ${PROGRAM_ENDS[$name]}"
        x_wait_rest "$rec"
        x_screenshot "$win" "$shot"
        # shellcheck disable=SC2046  # one key name per word
        x_key $(x_end_keys "$name")
        x_wait_exit
        x_expect_eq "$X_EXIT" 0 "$name: exit code after its end key"
        expect_replay_shows "$name" "$rec" "$shot"
    fi
    # Written as on Linux: the program's name as Linux has it, "\n" alone at each line's end.
    grep -q "^# recorded session of $name (\"$caption\")" "$rec" || x_fail "$name: the recording's first line: $(head -n 1 "$rec")"
    ! grep -q $'\r' "$rec" || x_fail "$name: the recording has carriage returns"
    x_note "$name: window, drag, close box and end key as on Linux"
done
echo "wine_windows: ${#PROGRAMS[@]} programs in their windows as on Linux"
