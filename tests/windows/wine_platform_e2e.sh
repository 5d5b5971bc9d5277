#!/usr/bin/env bash
# What a Windows user meets beyond the window itself, under Wine:
#  - a window program started as from Explorer (no console, no standard error) that cannot start
#    shows its one line in a message box and ends with Linux's exit code; started from a shell it
#    writes the line on standard error instead, and shows no box;
#  - missing fonts are named in a message box, and the program goes on without text;
#  - regression takes its two answers typed into its own console window; Ctrl+C in its console
#    ends it with 130 and closing that console with 129, as SIGINT and SIGHUP do on Linux, and
#    either way its recording keeps every complete frame and replays on Linux;
#  - at 200 % (192 dots per inch) the window is 1600 x 1200 and shows the page as 2 x 2 blocks,
#    and a drag lands where it does at 100 %.
#
# Environment: WIN_BIN_DIR, DEMO_BIN_DIR (the Linux programs), WIN_SESSION (else a session of
# its own).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"
linux_bin=${DEMO_BIN_DIR:?DEMO_BIN_DIR names the Linux programs}

win_start_xvfb
win_make_prefix

# --- A start that fails before the window opens: "SETTING=VALUE CODE LINE" (the line as a
# pattern, the folder named as Windows names it).
missing=$X_TMP/missing
missing_win=$(win_path "$missing")
missing_pattern=${missing_win//\\/\\\\}
cases=(
    "GFX_TRACE=$missing_win\\trace.txt|4|gfx: cannot write the trace $missing_pattern\\\\trace.txt: No such file or directory; check GFX_TRACE"
    "GFX_RECORD=$missing_win\\session.rec|4|gfx: cannot write the recording $missing_pattern\\\\session.rec: No such file or directory; check GFX_RECORD"
)
for case in "${cases[@]}"; do
    IFS='|' read -r setting code line <<<"$case"
    # From a shell: the line on standard error, no message box.
    win_run --env "$setting" bezier_eight.exe
    x_expect_eq "$X_EXIT" "$code" "bezier_eight with $setting, from a shell: exit code"
    tr -d '\r' <"$X_ERR" | grep -qxE "$line" || x_fail "bezier_eight with $setting: standard error: $(cat "$X_ERR")"
    # As from Explorer: the line in a message box, then the same exit code.
    win_launch --explorer --env "$setting" bezier_eight.exe
    shown=$(win_tool dialog bezier_eight) || x_fail "bezier_eight with $setting, as from Explorer: $shown"
    grep -qxE "$line" <<<"$shown" || x_fail "bezier_eight with $setting: the message box says: $shown"
    x_wait_exit
    x_expect_eq "$X_EXIT" "$code" "bezier_eight with $setting, as from Explorer: exit code"
done
x_note "a failed start: one line on standard error, or in a message box as from Explorer"

# --- No fonts beside the program: named in a message box; the window goes on without text.
lone=$X_TMP/lone
mkdir -p "$lone"
cp "$(win_program bspline.exe)" "$lone/"
win_launch --explorer "$lone/bspline.exe"
shown=$(win_tool dialog bspline 30) || x_fail "bspline without fonts: $shown"
[[ $shown == "gfx: fonts not found: Liberation Mono, Liberation Sans, Liberation Serif; put them back into $(win_path "$lone")\\fonts (the fonts folder of the package); text in these fonts is not drawn" ]] ||
    x_fail "bspline without fonts: the message box says: $shown"
x_wait_window BSPLINE >/dev/null
x_key q
x_wait_exit
x_expect_eq "$X_EXIT" 0 "bspline without fonts: exit code after a key"
x_note "missing fonts: a message box, and the program goes on"

# --- regression. Started from a terminal, its answers on standard input: SIGINT, as a terminal
# sends it on Ctrl+C, reaches it as Ctrl+C and ends it with 130, its recording kept whole. Started
# as a double click starts it: a console window of its own, where the answers are typed; then its
# window, and Esc ends it with 0. (Closing that console window sends CTRL_CLOSE_EVENT on Windows,
# which ends the program as SIGHUP does, with 129; Wine 8 neither sends that event when its
# console window closes nor turns Ctrl+C typed there into an event, so neither is tried here.)
console_caption=$(win_path "$WIN_BIN_DIR/regression.exe")
answer_in_console() {
    x_wait_window "$console_caption" >/dev/null
    x_type 1
    x_key Return
    x_type 200
    x_key Return
}
for way in terminal console; do
    rec=$X_TMP/regression_$way.rec
    if [[ $way == terminal ]]; then
        printf '1\n200\n' >"$X_TMP/answers.txt"
        x_interruptible win_launch --stdin "$X_TMP/answers.txt" --env "GFX_RECORD=$(win_path "$rec")" regression.exe
    else
        win_launch --explorer --env "GFX_RECORD=$(win_path "$rec")" regression.exe
        answer_in_console
    fi
    win=$(x_wait_window "REGRESII MATEMATICE")
    x_wait_drawn "$win" "$X_TMP/drawn.png"
    # Each key once the recording shows the program at rest, waiting for it.
    x_wait_rest "$rec"
    x_key space
    x_wait_line_count "$rec" ' : 32$' 1
    x_wait_rest "$rec"
    x_key space
    x_wait_line_count "$rec" ' : 32$' 2
    x_wait_rest "$rec"
    x_screenshot "$win" "$X_TMP/regression_$way.png"
    if [[ $way == terminal ]]; then
        x_signal INT
        code=130 replay_code=3  # the replay runs out where the session was cut
    else
        x_key Escape
        code=0 replay_code=0
    fi
    x_wait_exit 20
    x_expect_eq "$X_EXIT" "$code" "regression started from a $way: exit code"
    [[ $(tail -c 1 "$rec" | od -An -tx1 | tr -d ' ') == 0a ]] || x_fail "regression started from a $way: the recording ends inside a line"
    [[ $(grep -c ': 32$' "$rec") == 2 ]] || x_fail "regression started from a $way: the recording lacks the two keys: $(cat "$rec")"
    # Replayed on Linux, it shows the window's last picture.
    dir=$X_TMP/replay_$way
    mkdir -p "$dir"
    replay=0
    printf '1\n200\n' | GFX_BACKEND=headless GFX_SCRIPT=$rec GFX_PNG_DIR=$dir GFX_PNG_FRAMES=end \
        timeout 60 "$linux_bin/regression" >/dev/null 2>&1 || replay=$?
    x_expect_eq "$replay" "$replay_code" "regression started from a $way: exit code of the replay on Linux"
    x_expect_eq "$(x_pixels_differing "$X_TMP/regression_$way.png" "$dir/end.png")" 0 \
        "regression started from a $way: pixels in which the window and the replay differ"
done
x_note "regression: answers in its own console; Ctrl+C from a terminal ends it with 130, the recording kept"

# --- 200 %: the window and the pointer at twice the size.
set_dpi() {  # DOTS_PER_INCH
    timeout 30 "$WIN_LOADER" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
        >/dev/null 2>&1 || x_fail "cannot set LogPixels to $1"
}
set_dpi 192
restore_dpi() { set_dpi 96; }
x_at_exit restore_dpi
rec=$X_TMP/Ștefan/bezier_eight.rec
mkdir -p "$(dirname "$rec")"
win_launch --env "GFX_RECORD=$(win_path "$rec")" bezier_eight.exe
win=$(x_wait_window "CURBA BEZIER")
x_expect_size "$win" 1600 1200
x_wait_drawn "$win" "$X_TMP/drawn.png"
# A drag from page (100, 100), (200, 200) of the window, to page (300, 250): the nearest point
# follows the pointer.
x_mouse_move "$win" 201 201
x_button_down 1
# At a hand's pace; how many frames each move falls into does not matter, the last one is waited
# for below.
for i in $(seq 1 10); do x_mouse_move "$win" $((201 + i * 40)) $((201 + i * 30)); sleep 0.05; done
# The program polls the pointer once a frame, so a release before it has drawn a frame with the
# last move would end the drag one step short (a loaded machine draws a frame in more than 50 ms).
# The button is released once the window shows the circle of the point held there: the point's
# circle shows where it was when the frame began, so it is at (300, 250) from the second frame
# with the pointer there. Three of its pixels, which no line of the picture crosses on the way.
for pixel in "596 500" "598 504" "604 498"; do
    # shellcheck disable=SC2086  # x and y as two words
    x_screenshot_when "$win" "$X_TMP/held.png" $pixel "252 252 252" 20
done
x_button_up 1
x_mouse_move "$win" 1500 1100
x_wait_rest "$rec" 750 550  # the page's pixel under the pointer
x_screenshot "$win" "$X_TMP/dpi.png"
x_key q
x_wait_exit
x_expect_eq "$X_EXIT" 0 "bezier_eight at 200 %: exit code"
grep -qE '^300 250 1( |$)' "$rec" || x_fail "bezier_eight at 200 %: the drag did not reach page (300, 250): $(grep -E ' 1( |$)' "$rec" | tail -n 2)"
dir=$X_TMP/replay_dpi
mkdir -p "$dir"
GFX_BACKEND=headless GFX_SCRIPT=$rec GFX_PNG_DIR=$dir GFX_PNG_FRAMES=end \
    timeout 60 "$linux_bin/bezier_eight" </dev/null >/dev/null 2>&1 || x_fail "the replay of the 200 % session failed"
convert "$dir/end.png" -scale 200% "$dir/end2.png"
x_expect_eq "$(x_pixels_differing "$X_TMP/dpi.png" "$dir/end2.png")" 0 \
    "bezier_eight at 200 %: pixels in which the window and the replay in 2 x 2 blocks differ"
x_note "200 %: a window of 1600 x 1200, the page in 2 x 2 blocks, the pointer mapped back"
echo "wine_platform: message boxes, console events and the display's scale as a Windows user meets them"
