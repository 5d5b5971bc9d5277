#!/usr/bin/env bash
# A session recorded in a Linux window (GFX_RECORD) replays under Wine, headless, to the picture
# the Linux window showed last, pixel for pixel: as is, with Windows' line ends (a recording
# saved again by a Windows editor), and named with "/" instead of "\". The other way round, every
# Windows program's recording replays on Linux in wine_windows_e2e.sh.
#
# Environment: WIN_BIN_DIR, DEMO_BIN_DIR (the Linux programs), DEMO_PROGRAMS, WIN_SESSION.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The Linux programs through the Linux kit, the Windows ones through the Wine kit: one driver.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$here/../e2e/lib.sh"
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"

win_start_xvfb
win_make_prefix

# Replays RECORDING with PROGRAM.exe under Wine, named as NAME_AS_GIVEN; its last picture must be
# SHOT.
expect_wine_replay() {  # PROGRAM RECORDING_AS_GIVEN SHOT WHAT
    local dir=$X_TMP/replay
    rm -rf "$dir"
    mkdir -p "$dir"
    win_run --env GFX_BACKEND=headless --env "GFX_SCRIPT=$2" --env "GFX_PNG_DIR=$(win_path "$dir")" \
        --env GFX_PNG_FRAMES=end "$1.exe"
    x_expect_eq "$X_EXIT" 0 "$1: exit code of the replay under Wine, $4 ($(cat "$X_ERR"))"
    x_expect_eq "$(x_pixels_differing "$3" "$dir/end.png")" 0 \
        "$1: pixels in which the Linux window and the replay under Wine differ, $4"
}

# bezier_curve: a drag; lagrange_interpolation: passes seeded from the clock, a key for each.
for name in bezier_curve lagrange_interpolation; do
    rec=$X_TMP/$name.rec
    GFX_RECORD=$rec e2e_launch "$name"
    win=$(x_wait_window "${PROGRAM_CAPTION[$name]}")
    x_wait_drawn "$win" "$X_TMP/drawn.png"
    # Each step once the recording shows that the program took the one before; the picture once
    # it shows the program at rest.
    if [[ $name == bezier_curve ]]; then
        x_mouse_move "$win" 100 100
        x_wait_line "$rec" '^100 100 0( |$)'
        x_button_down 1
        for i in $(seq 1 10); do
            x=$((100 + i * 25)) y=$((100 + i * 15))
            x_mouse_move "$win" "$x" "$y"
            x_wait_line "$rec" "^$x $y 1( |\$)"
        done
        x_button_up 1
        x_mouse_move "$win" 600 500
        x_wait_rest "$rec" 600 500
        end=q
    else
        x_wait_rest "$rec"
        x_key space
        x_wait_line_count "$rec" '^seed ' 2
        x_wait_rest "$rec"
        x_key Right
        x_wait_line_count "$rec" '^seed ' 4
        x_wait_rest "$rec"
        end=Escape
    fi
    shot=$X_TMP/$name.png
    x_screenshot "$win" "$shot"
    x_key "$end"
    x_wait_exit
    x_expect_eq "$X_EXIT" 0 "$name on Linux: exit code"
    expect_wine_replay "$name" "$(win_path "$rec")" "$shot" "as recorded"
    sed 's/$/\r/' "$rec" >"$X_TMP/crlf.rec"
    expect_wine_replay "$name" "$(win_path "$X_TMP/crlf.rec")" "$shot" "with Windows' line ends"
    forward=$(win_path "$rec")
    expect_wine_replay "$name" "${forward//\\//}" "$shot" "named with /"
    x_note "$name: recorded on Linux, replayed under Wine"
done
echo "wine_recordings: Linux recordings replay under Wine to the Linux window's pictures"
