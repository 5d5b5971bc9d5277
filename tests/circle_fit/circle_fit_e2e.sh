#!/usr/bin/env bash
# circle_fit in a real window under Xvfb: caption and client area, the cloud in light blue,
# Esc at the first wait showing the circle without ending, a key at the second wait starting a
# new pass on a cleared page, and exit code 0 after Esc at the second wait. The clouds come
# from the clock, so the program's trace tells where they were.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

light_blue="172 216 232"
light_red="252 124 124"

# Takes screenshots into FILE until it holds more than MIN pixels of the colour.
wait_colour() {  # FILE "R G B" MIN
    local n
    n=$(x_screenshot_until_count "$win" "$1" 0 0 800 600 "$2" $(($3 + 1)))
    ((n > $3)) || x_fail "$1 has $n pixels of ($2), expected more than $3"
}

x_start_xvfb
export GFX_TRACE=$X_TMP/trace.txt
e2e_launch circle_fit
win=$(x_wait_window "${PROGRAM_CAPTION[circle_fit]}")
x_expect_size "$win" 800 600

# Pass 1: the cloud alone, then Esc at the first wait: the circle appears, the program goes on.
# The cloud is drawn a ring at a time: the picture is taken once it stays the same.
: >"$X_TMP/none.png"
x_screenshot_new_picture "$win" "$X_TMP/none.png" "$X_TMP/cloud1.png" "$light_blue"
wait_colour "$X_TMP/cloud1.png" "$light_blue" 20
x_expect_eq "$(x_count_colour "$X_TMP/cloud1.png" 0 0 800 600 "$light_red")" 0 "light red before the key"
x_key Escape
wait_colour "$X_TMP/fit1.png" "$light_red" 0
# Time to end, if Esc ended it (a slower machine only looks for less long).
sleep 0.3
kill -0 "$X_PID" 2>/dev/null || x_fail "Esc at the first wait ended the program"

# A key at the second wait: pass 2 starts from a cleared page with a new cloud, whole once the
# picture, without the circle, stays the same.
x_key space
x_wait_count "$win" "$X_TMP/cleared.png" 0 0 800 600 "$light_red" '==' 0
x_screenshot_new_picture "$win" "$X_TMP/fit1.png" "$X_TMP/cloud2.png" "$light_blue"
wait_colour "$X_TMP/cloud2.png" "$light_blue" 20
x_expect_eq "$(x_count_colour "$X_TMP/cloud2.png" 0 0 800 600 "$light_red")" 0 "light red after the new pass began"
x_key space
wait_colour "$X_TMP/fit2.png" "$light_red" 0
x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"

# Every ring of pass PASS (in the trace: from the pass's seed on, the circles drawn in light blue)
# shows in FILE, its pixel 2 to the right of its point in light blue.
check_rings() {  # PASS FILE
    local x y checked=0
    while read -r x y; do
        ((x + 2 <= 799)) || continue
        x_expect_pixel "$2" $((x + 2)) "$y" "$light_blue"
        checked=$((checked + 1))
    done < <(awk -v pass="$1" '
        /^seed / { p++ }
        /^colour / { blue = ($0 == "colour 173 216 230") }
        p == pass && blue && /^circle / { print $2, $3 }' "$GFX_TRACE")
    ((checked >= 1)) || x_fail "no ring of pass $1 to check"
}
check_rings 1 "$X_TMP/cloud1.png"
check_rings 2 "$X_TMP/cloud2.png"
echo "circle_fit e2e: ok"
