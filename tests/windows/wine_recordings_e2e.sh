#!/usr/bin/env bash
# A session recorded in a Linux window (GFX_RECORD) replays under Wine, headless, to the picture
# the Linux window showed last, pixel for pixel: as is, with Windows' line ends (a recording
# saved again by a Windows editor), and named with "/" instead of "\". The other way round, every
# Windows program's recording replays on Linux in wine_windows_e2e.sh.
#
# Environment: WIN_BIN_DIR, DEMO_BIN_DIR (the Linux programs), WIN_SESSION.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"
linux_bin=${DEMO_BIN_DIR:?DEMO_BIN_DIR names the Linux programs}

win_start_xvfb
win_make_prefix

# The Linux program in a window on the same display, driven by the same kit.
linux_launch() {  # NAME RECORDING
    WIN_NAME=$1
    WIN_OUT=$WIN_TMP/$1.linux.out
    WIN_ERR=$WIN_TMP/$1.linux.err
    WIN_STARTED=$EPOCHREALTIME
    GFX_RECORD=$2 "$linux_bin/$1" </dev/null >"$WIN_OUT" 2>"$WIN_ERR" &
    WIN_PID=$!
}

# Replays RECORDING with PROGRAM.exe under Wine, named as NAME_AS_GIVEN; its last picture must be
# SHOT.
expect_wine_replay() {  # PROGRAM RECORDING_AS_GIVEN SHOT WHAT
    local dir=$WIN_TMP/replay
    rm -rf "$dir"
    mkdir -p "$dir"
    win_run --env GFX_BACKEND=headless --env "GFX_SCRIPT=$2" --env "GFX_PNG_DIR=$(win_path "$dir")" \
        --env GFX_PNG_FRAMES=end "$1.exe"
    win_expect_eq "$WIN_EXIT" 0 "$1: exit code of the replay under Wine, $4 ($(cat "$WIN_ERR"))"
    win_expect_eq "$(win_pixels_differing "$3" "$dir/end.png")" 0 \
        "$1: pixels in which the Linux window and the replay under Wine differ, $4"
}

# bezier_curve: a drag; lagrange_interpolation: passes seeded from the clock, a key for each.
for name in bezier_curve lagrange_interpolation; do
    rec=$WIN_TMP/$name.rec
    linux_launch "$name" "$rec"
    caption=$(awk -F'\t' -v n="$name" '$1 == n {print $3}' "${DEMO_PROGRAMS:?}")
    win_wait_window "$caption"
    win_wait_drawn "$WIN_TMP/drawn.png"
    if [[ $name == bezier_curve ]]; then
        win_mouse_move 100 100
        sleep 0.3
        win_button_down 1
        for i in $(seq 1 10); do win_mouse_move $((100 + i * 25)) $((100 + i * 15)); sleep 0.05; done
        win_button_up 1
        win_mouse_move 600 500
        end=q
    else
        win_key space
        sleep 0.3
        win_key Right
        end=Escape
    fi
    sleep 0.5
    shot=$WIN_TMP/$name.png
    win_screenshot "$shot"
    win_key "$end"
    win_wait_exit
    win_expect_eq "$WIN_EXIT" 0 "$name on Linux: exit code"
    expect_wine_replay "$name" "$(win_path "$rec")" "$shot" "as recorded"
    sed 's/$/\r/' "$rec" >"$WIN_TMP/crlf.rec"
    expect_wine_replay "$name" "$(win_path "$WIN_TMP/crlf.rec")" "$shot" "with Windows' line ends"
    forward=$(win_path "$rec")
    expect_wine_replay "$name" "${forward//\\//}" "$shot" "named with /"
    win_note "$name: recorded on Linux, replayed under Wine"
done
echo "wine_recordings: Linux recordings replay under Wine to the Linux window's pictures"
