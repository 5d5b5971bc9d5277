#!/usr/bin/env bash
# A window that grows: the page fills it at the largest size of its 4:3 shape, centred on black,
# every page pixel a block of window pixels (2 x 2 at twice the size); the pointer maps back to
# page pixels, also in the black bands and past the edges during a drag; the end key still ends.
# Both ways of presenting: the CPU path, and OpenGL (GFX_PRESENT=gl).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lib=${E2E_LIB:-}
[[ -f $lib ]] || lib=$here/../e2e/lib.sh
# shellcheck source=../e2e/lib.sh
source "$lib"

blue="0 0 168"
black="0 0 0"
e2e_start_xvfb 1800x1300

resize() {  # W H: moves the window where all of it shows, with room around it, and resizes it
    e2e_x windowmove --sync "$E2E_WIN" 100 50
    E2E_WIN_X=100
    E2E_WIN_Y=50
    e2e_x windowsize "$E2E_WIN" "$1" "$2"
    local i
    for ((i = 0; i < 100; i++)); do
        [[ $(e2e_window_size) == "$1 $2" ]] && break
        sleep 0.05
    done
    e2e_expect_size "$1" "$2"
}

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
    e2e_wait_window PROBA
    e2e_wait_output ready
    page=$E2E_TMP/page-$present.png
    e2e_screenshot_when "$page" 799 599 "$blue"

    # --- Twice the size: exactly the page scaled by 2, nearest neighbour.
    resize 1600 1200
    big=$E2E_TMP/big-$present.png
    e2e_screenshot_when "$big" 1599 1199 "$blue"
    convert "$page" -sample 200% "$E2E_TMP/expected-$present.png"
    compare -metric AE "$big" "$E2E_TMP/expected-$present.png" null: 2>"$E2E_TMP/ae" || true
    e2e_expect_eq "$(cat "$E2E_TMP/ae")" 0 "$present: pixels not in their 2 x 2 block"

    # The pointer in window pixels lands on page pixels; past the edge during a drag it goes on
    # at the same scale (3 pixels left of the window are 1.5 page pixels: -2 reads 65534).
    e2e_mark
    e2e_mouse_move 3 1199
    e2e_wait_output "mouse 1 599 0"
    e2e_button_down 1
    e2e_wait_output "mouse 1 599 1"
    e2e_mouse_move 1598 2
    e2e_wait_output "mouse 799 1 1"
    e2e_mouse_move -3 10
    e2e_wait_output "mouse 65534 5 1"
    e2e_button_up 1
    e2e_wait_output "mouse 65534 5 0"

    # --- A size that is no multiple: 1000 x 700 shows the page 933 x 700 at x 33, black beside.
    resize 1000 700
    odd=$E2E_TMP/odd-$present.png
    e2e_screenshot_when "$odd" 965 699 "$blue"
    e2e_expect_pixel "$odd" 33 0 "$blue"
    e2e_expect_eq "$(e2e_count_colour "$odd" 0 0 33 700 "$black")" $((33 * 700)) "$present: left band"
    e2e_expect_eq "$(e2e_count_colour "$odd" 966 0 34 700 "$black")" $((34 * 700)) "$present: right band"
    e2e_mark
    e2e_mouse_move 33 0
    e2e_wait_output "mouse 0 0 0"
    e2e_mouse_move 965 699
    e2e_wait_output "mouse 799 599 0"
    e2e_button_down 1
    e2e_mouse_move 10 350  # in the black band: page column floor(-23 * 800 / 933) = -20
    e2e_wait_output "mouse 65516 300 1"
    e2e_button_up 1

    # --- And back.
    resize 800 600
    e2e_screenshot_when "$E2E_TMP/back-$present.png" 799 599 "$blue"
    compare -metric AE "$page" "$E2E_TMP/back-$present.png" null: 2>"$E2E_TMP/ae" || true
    e2e_expect_eq "$(cat "$E2E_TMP/ae")" 0 "$present: pixels that differ after the way back"

    # --- Every window pixel shows the page pixel the view's rule gives it, the one the pointer
    # maps to, at sizes that are no whole multiple too: the grain page, whose neighbouring
    # pixels all differ, against the rule's own picture of it.
    e2e_mark
    e2e_key g
    e2e_wait_output grain
    for size in 1000x750 1000x700 1001x751 1234x987 1599x1199 1700x1000 700x525 853x480; do
        resize "${size%x*}" "${size#*x}"
        "$DEMO_BIN_DIR/view_grain_expected" "${size%x*}" "${size#*x}" >"$E2E_TMP/expected.ppm"
        deadline=$((SECONDS + 10))
        while :; do
            e2e_screenshot "$E2E_TMP/grain.png"
            compare -metric AE "$E2E_TMP/grain.png" "$E2E_TMP/expected.ppm" null: 2>"$E2E_TMP/ae" || true
            [[ $(cat "$E2E_TMP/ae") == 0 ]] && break
            ((SECONDS < deadline)) || break
            sleep 0.2
        done
        e2e_expect_eq "$(cat "$E2E_TMP/ae")" 0 "$present at $size: pixels other than the view's rule gives"
    done
    e2e_key q
    e2e_wait_exit 10
    e2e_expect_eq "$E2E_EXIT" 0 "$present: exit code"
done

# --- A program: bezier_curve at twice the size, a drag moves its point under the pointer.
export GFX_PRESENT=surface LSAN_OPTIONS=$lsan ASAN_OPTIONS=$asan
e2e_launch bezier_curve
e2e_wait_window "${E2E_CAPTION[bezier_curve]}"
resize 1600 1200
e2e_mouse_move 1000 600
e2e_button_down 1
e2e_mouse_move 1002 602
shot=$E2E_TMP/curve.png
# The nearest point follows the pointer to page (501, 301) while the button is held: its ring of
# radius 10 shows at window x 2 * 511, light blue since the pointer is on the point.
e2e_screenshot_when "$shot" $((2 * 511)) $((2 * 301)) "172 216 232" 10
e2e_button_up 1
e2e_key Escape
e2e_wait_exit 10
e2e_expect_eq "$E2E_EXIT" 0 "bezier_curve's exit code after a resize"
echo "scaled window e2e: ok"
