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
win_read_programs "${DEMO_PROGRAMS:?DEMO_PROGRAMS names programs.tsv}"

win_start_xvfb
win_make_prefix

records=$WIN_TMP/Ștefan
mkdir -p "$records"
answers=$WIN_TMP/answers.txt
printf '1\n200\n' >"$answers"  # regression: the linear model over 200 pairs

# Replays RECORDING on the Linux build; the window's last picture SHOT must be one of the
# replay's pictures of its last frames, pixel for pixel: the end when nothing moves by itself,
# a frame or two before it where something does (the numbers of cubic_bezier circle, the marker
# of bspline runs), as the screenshot was taken a moment before the end key.
expect_replay_shows() {  # PROGRAM RECORDING SHOT
    local dir=$WIN_TMP/replay_$1 code=0 frames list=end stdin=/dev/null
    [[ ${WIN_CONSOLE[$1]} == 1 ]] && stdin=$answers
    for pass in end frames; do
        rm -rf "$dir"
        mkdir -p "$dir"
        if [[ $pass == frames ]]; then
            frames=$(awk '/^[ \t]*(#|seed|$)/ { next } { n += ($4 ~ /^x[0-9]+$/) ? substr($4, 2) : 1 } END { print n + 0 }' "$2")
            list=$(seq -s, $((frames > 120 ? frames - 120 : 1)) "$frames")
        fi
        GFX_BACKEND=headless GFX_SCRIPT=$2 GFX_PNG_DIR=$dir GFX_PNG_FRAMES=$list \
            timeout 60 "$linux_bin/$1" <"$stdin" >/dev/null 2>"$dir/stderr" || code=$?
        win_expect_eq "$code" 0 "$1: exit code of the recording's replay on Linux ($(cat "$dir/stderr"))"
        local picture
        for picture in $(find "$dir" -name '*.png' | sort -r); do
            [[ $(win_pixels_differing "$3" "$picture") == 0 ]] && return 0
        done
    done
    win_fail "$1: the window under Wine showed no picture of the replay's last frames on Linux"
}

# Starts PROGRAM recording into RECORDING, and waits for its window to show something.
start() {  # PROGRAM RECORDING
    local stdin=/dev/null
    [[ ${WIN_CONSOLE[$1]} == 1 ]] && stdin=$answers
    win_launch --stdin "$stdin" --env "GFX_RECORD=$(win_path "$2")" "$1.exe"
    win_wait_window "${WIN_CAPTION[$1]}"
    win_expect_size 800 600
    # A program that draws only while a button is held shows nothing before the first press.
    if [[ ${WIN_LOOP[$1]} == button ]]; then sleep 0.5; else win_wait_drawn "$WIN_TMP/drawn.png"; fi
}

# A drag with the left button from (200, 150) to (320, 240), then the pointer rests away from it.
drag() {
    win_mouse_move 200 150
    sleep 0.3
    win_button_down 1
    local i
    for i in $(seq 1 8); do win_mouse_move $((200 + i * 15)) $((150 + i * 11)); sleep 0.05; done
    win_button_up 1
    win_mouse_move 600 450
    sleep 0.5
}

# A key pressed with the pointer at (150, 110) before the drag, where the program starts with no
# point to drag: cubic_bezier appends its first point on the space bar.
declare -A before_drag=([cubic_bezier]=space)

# The keys that end PROGRAM from its start, as the table lists them ("any" is q): "Escape";
# "q" for any key; "q Escape" for circle_fit, where any key first fits the circle.
end_keys() {  # PROGRAM
    printf '%s' "${WIN_ENDS[$1]//any/q}"
}

# Programs named as arguments only, when some are (to look at one while changing it).
(($# > 0)) && WIN_PROGRAMS=("$@")
for name in "${WIN_PROGRAMS[@]}"; do
    caption=${WIN_CAPTION[$name]}
    rec=$records/$name.rec
    start "$name" "$rec"
    before=$WIN_TMP/$name.before.png
    if [[ -n ${before_drag[$name]:-} ]]; then
        win_mouse_move 150 110
        win_key "${before_drag[$name]}"
        sleep 0.3
    fi
    win_screenshot "$before"
    drag
    shot=$WIN_TMP/$name.png
    win_screenshot "$shot"
    if [[ ${WIN_LOOP[$name]} != pass ]] && [[ $(win_pixels_differing "$before" "$shot") == 0 ]]; then
        win_fail "$name: the drag changed nothing in the window"
    fi
    grep -qE '^[0-9]+ [0-9]+ 1( |$)' "$rec" || win_fail "$name: the recording holds no frame with the left button"

    if [[ ${WIN_ENDS[$name]} == any ]]; then
        # Any key ends it, so the close box is tried on a second start.
        # shellcheck disable=SC2046  # one key name per word
        win_key $(end_keys "$name")
        win_wait_exit
        win_expect_eq "$WIN_EXIT" 0 "$name: exit code after its end key"
        expect_replay_shows "$name" "$rec" "$shot"

        start "$name" "$rec"
        win_tool close "$caption" || win_fail "$name: no window '$caption' for the close box"
        win_wait_exit
        win_expect_eq "$WIN_EXIT" 0 "$name: exit code after the close box"
        win_wait_line "$rec" ': 0 107$'
    else
        win_tool close "$caption" || win_fail "$name: no window '$caption' for the close box"
        win_wait_line "$rec" ': 0 107$'
        sleep 0.5
        kill -0 "$WIN_PID" 2>/dev/null || win_fail "$name: the close box ended it, but its end key is ${WIN_ENDS[$name]}"
        win_screenshot "$shot"
        # shellcheck disable=SC2046  # one key name per word
        win_key $(end_keys "$name")
        win_wait_exit
        win_expect_eq "$WIN_EXIT" 0 "$name: exit code after its end key"
        expect_replay_shows "$name" "$rec" "$shot"
    fi
    # Written as on Linux: the program's name as Linux has it, "\n" alone at each line's end.
    grep -q "^# recorded session of $name (\"$caption\")" "$rec" || win_fail "$name: the recording's first line: $(head -n 1 "$rec")"
    ! grep -q $'\r' "$rec" || win_fail "$name: the recording has carriage returns"
    win_note "$name: window, drag, close box and end key as on Linux"
done
echo "wine_windows: ${#WIN_PROGRAMS[@]} programs in their windows as on Linux"
