#!/usr/bin/env bash
# bspline_curve in a real window under Xvfb: the caption and client area, the points and the
# light green samples where they belong, a drag of point 7 that the curve's end follows, and
# exit code 0 after a key.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

green="144 240 144"  # the palette entry nearest to light green (144,238,144)
white="252 252 252"

x_start_xvfb
e2e_launch bspline_curve
win=$(x_wait_window "${PROGRAM_CAPTION[bspline_curve]}")
x_expect_size "$win" 800 600
# Park the pointer away from the points, with no button held (not at the screen centre, where
# it already is: a move with --sync to the current position would wait in vain).
x_mouse_move "$win" 380 280

shot=$X_TMP/start.png
# The first sample lies at about (546.1, 468.6), a circle of radius 3.
n=$(x_screenshot_until_count "$win" "$shot" 541 463 11 11 "$green" 11)
((n > 10)) || x_fail "first sample: $n light green pixels near (546, 469)"
# Point 0 at (629.5, 299.5): a white circle of radius 2; no curve there (point 0 has no part).
n=$(x_count_colour "$shot" 625 295 9 9 "$white")
((n > 5)) || x_fail "point 0: $n white pixels near (630, 300)"
x_expect_eq "$(x_count_colour "$shot" 600 270 60 60 "$green")" 0 "light green near point 0"
x_expect_eq "$(x_count_colour "$shot" 680 80 40 40 "$green")" 0 "light green near (700, 100)"

# Drag point 7, at about (562, 137), to (700, 100); the curve's end goes with it.
# Each step is held until the point shows there, so none is left out.
x_mouse_move "$win" 562 137
x_button_down 1
for p in "600 127" "640 115" "680 105" "700 100"; do
    read -r x y <<<"$p"
    x_mouse_move "$win" "$x" "$y"
    x_wait_count "$win" "$X_TMP/step.png" $((x - 4)) $((y - 4)) 9 9 "$white" '>' 5
done
shot=$X_TMP/dragged.png
n=$(x_screenshot_until_count "$win" "$shot" 694 94 13 13 "$green" 11)
((n > 10)) || x_fail "last sample after the drag: $n light green pixels near (700, 100)"
n=$(x_count_colour "$shot" 696 96 9 9 "$white")
((n > 5)) || x_fail "point 7 after the drag: $n white pixels near (700, 100)"
x_expect_eq "$(x_count_colour "$shot" 552 127 21 21 "$green")" 0 "light green at point 7's old place"
x_button_up 1
# Released, the point stays where it was left.
x_mouse_move "$win" 380 280
# A few frames to show the point following the pointer if it did (a slower machine only looks
# at fewer, it cannot fail here wrongly).
sleep 0.3
x_screenshot "$win" "$shot"
n=$(x_count_colour "$shot" 696 96 9 9 "$white")
((n > 5)) || x_fail "point 7 after the release: $n white pixels near (700, 100)"

x_key a
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"
echo "bspline_curve e2e: ok"
exit 0
