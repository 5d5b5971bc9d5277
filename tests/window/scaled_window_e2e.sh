#!/usr/bin/env bash
# A window that grows: the page fills it at the largest size of its 4:3 shape, centred on black,
# every page pixel a block of window pixels (2 x 2 at twice the size); the pointer maps back to
# page pixels, also in the black bands and past the edges during a drag; the end key still ends.
# Both ways of presenting: the CPU path, and OpenGL (GFX_PRESENT=gl).
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

blue="0 0 168"
black="0 0 0"
x_start_xvfb 1800x1300

# Mesa's GL driver keeps allocations that a sanitizer build reports as leaks, after the driver is
# unloaded; not ours to free.
lsan=${LSAN_OPTIONS:-}
asan=${ASAN_OPTIONS:-}
for present in surface gl; do
    export GFX_PRESENT=$present
    if [[ $present == gl ]]; then
        # Without the leak check, whole stacks are only a cost (Mesa allocates a lot as it draws).
        export LSAN_OPTIONS="${lsan:+$lsan:}detect_leaks=0" ASAN_OPTIONS="${asan:+$asan:}fast_unwind_on_malloc=1"
    fi
    e2e_launch window_probe
    win=$(x_wait_window PROBA)
    x_wait_output ready
    page=$X_TMP/page-$present.png
    x_screenshot_when "$win" "$page" 799 599 "$blue"

    # --- Twice the size: exactly the page scaled by 2, nearest neighbour.
    x_window_resize "$win" 1600 1200
    big=$X_TMP/big-$present.png
    x_screenshot_when "$win" "$big" 1599 1199 "$blue"
    convert "$page" -sample 200% "$X_TMP/expected-$present.png"
    x_expect_eq "$(x_pixels_differing "$big" "$X_TMP/expected-$present.png")" 0 "$present: pixels not in their 2 x 2 block"

    # The pointer in window pixels lands on page pixels; past the edge during a drag it goes on
    # at the same scale (3 pixels left of the window are 1.5 page pixels: -2 reads 65534).
    x_mark
    x_mouse_move "$win" 3 1199
    x_wait_output "mouse 1 599 0"
    x_button_down 1
    x_wait_output "mouse 1 599 1"
    x_mouse_move "$win" 1598 2
    x_wait_output "mouse 799 1 1"
    x_mouse_move "$win" -3 10
    x_wait_output "mouse 65534 5 1"
    x_button_up 1
    x_wait_output "mouse 65534 5 0"

    # --- A size that is no multiple: 1000 x 700 shows the page 933 x 700 at x 33, black beside.
    x_window_resize "$win" 1000 700
    odd=$X_TMP/odd-$present.png
    x_screenshot_when "$win" "$odd" 965 699 "$blue"
    x_expect_pixel "$odd" 33 0 "$blue"
    x_expect_eq "$(x_count_colour "$odd" 0 0 33 700 "$black")" $((33 * 700)) "$present: left band"
    x_expect_eq "$(x_count_colour "$odd" 966 0 34 700 "$black")" $((34 * 700)) "$present: right band"
    x_mark
    x_mouse_move "$win" 33 0
    x_wait_output "mouse 0 0 0"
    x_mouse_move "$win" 965 699
    x_wait_output "mouse 799 599 0"
    x_button_down 1
    x_mouse_move "$win" 10 350  # in the black band: page column floor(-23 * 800 / 933) = -20
    x_wait_output "mouse 65516 300 1"
    x_button_up 1

    # --- And back.
    x_window_resize "$win" 800 600
    x_screenshot_when "$win" "$X_TMP/back-$present.png" 799 599 "$blue"
    x_expect_eq "$(x_pixels_differing "$page" "$X_TMP/back-$present.png")" 0 "$present: pixels that differ after the way back"

    # --- Every window pixel shows the page pixel the view's rule gives it, the one the pointer
    # maps to, at sizes that are no whole multiple too: the grain page, whose neighbouring
    # pixels all differ, against the rule's own picture of it.
    x_mark
    x_key g
    x_wait_output grain
    for size in 1000x750 1000x700 1001x751 1234x987 1599x1199 1700x1000 700x525 853x480; do
        x_window_resize "$win" "${size%x*}" "${size#*x}"
        "$DEMO_BIN_DIR/view_grain_expected" "${size%x*}" "${size#*x}" >"$X_TMP/expected.ppm"
        deadline=$((SECONDS + 10))
        while :; do
            x_screenshot "$win" "$X_TMP/grain.png"
            differing=$(x_pixels_differing "$X_TMP/grain.png" "$X_TMP/expected.ppm")
            [[ $differing == 0 ]] && break
            ((SECONDS < deadline)) || break
            sleep 0.2
        done
        x_expect_eq "$differing" 0 "$present at $size: pixels other than the view's rule gives"
    done
    x_key q
    x_wait_exit
    x_expect_eq "$X_EXIT" 0 "$present: exit code"
done

# --- A program: bezier_curve at twice the size, a drag moves its point under the pointer.
export GFX_PRESENT=surface LSAN_OPTIONS=$lsan ASAN_OPTIONS=$asan
e2e_launch bezier_curve
win=$(x_wait_window "${PROGRAM_CAPTION[bezier_curve]}")
x_window_resize "$win" 1600 1200
shot=$X_TMP/curve.png
# The nearest point follows the pointer to page (501, 301) while the button is held: its ring of
# radius 10 shows at window x 2 * 511, light blue since the pointer is on the point. A drag made
# while the program is still starting (its window found, the program not yet taking input) can
# be missed on a busy machine: the drag is made again, at most three times. A pointer mapped at
# the wrong scale misses every time.
for attempt in 1 2 3; do
    x_mouse_move "$win" 1000 600
    x_button_down 1
    x_mouse_move "$win" 1002 602
    deadline=$((SECONDS + 5))
    until x_screenshot "$win" "$shot" && [[ $(x_pixel "$shot" $((2 * 511)) $((2 * 301))) == "172 216 232" ]]; do
        ((SECONDS < deadline)) || break
        sleep 0.1
    done
    x_button_up 1
    [[ $(x_pixel "$shot" $((2 * 511)) $((2 * 301))) == "172 216 232" ]] && break
    ((attempt < 3)) || x_fail "pixel ($((2 * 511)), $((2 * 301))) is $(x_pixel "$shot" $((2 * 511)) $((2 * 301))), not 172 216 232, after three drags"
    x_note "the drag was missed (attempt $attempt); again"
done
x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "bezier_curve's exit code after a resize"
echo "scaled window e2e: ok"
