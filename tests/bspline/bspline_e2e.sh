#!/usr/bin/env bash
# bspline in a real window under Xvfb: the caption and client area, the pink curve and the light
# green marker, the marker moving on, a drag of point 9 that the curve's end follows, and exit
# code 0 after a key.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

pink="252 124 252"   # the palette entry nearest to pink (255,128,255)
green="144 240 144"  # and to light green (144,238,144)
white="252 252 252"

x_start_xvfb
e2e_launch bspline
win=$(x_wait_window "${PROGRAM_CAPTION[bspline]}")
x_expect_size "$win" 800 600
# Away from the points, no button held; not at the screen centre, where the pointer already is
# (a move with --sync to the current position would wait in vain).
x_mouse_move "$win" 380 280

shot=$X_TMP/start.png
# The curve begins at the midpoint of points 0 and 1, about (160, 60).
n=$(x_screenshot_until_count "$win" "$shot" 154 54 13 13 "$pink" 6)
((n > 5)) || x_fail "start of the curve: $n pink pixels near (160, 60)"
# Point 9 at about (719, 539): a white circle.
n=$(x_count_colour "$shot" 714 534 11 11 "$white")
((n > 5)) || x_fail "point 9: $n white pixels near (719, 539)"
x_expect_eq "$(x_count_colour "$shot" 454 464 13 13 "$pink")" 0 "pink near (460, 470)"
# The marker: a circle of radius 40, about 250 pixels, wherever it is by now.
n=$(x_count_colour "$shot" 0 0 800 600 "$green")
((n > 150)) || x_fail "marker: $n light green pixels"
first_marker=$(convert "$shot" -fill black +opaque "rgb(${green// /,})" -trim -format "%X %Y" info:)

# It runs on: it leaves that place.
shot=$X_TMP/later.png
deadline=$((SECONDS + X_WAIT))
while :; do
    x_screenshot "$win" "$shot"
    later_marker=$(convert "$shot" -fill black +opaque "rgb(${green// /,})" -trim -format "%X %Y" info:)
    [[ $first_marker == "$later_marker" ]] || break
    ((SECONDS < deadline)) || x_fail "the marker stayed at offset $first_marker for $X_WAIT s"
    sleep 0.1
done

# Drag point 9 to (760, 400): the end of the curve, the midpoint of points 8 and 9, follows
# to about (460, 470). Each step is held until the point shows there, so none is left out.
x_mouse_move "$win" 719 539
x_button_down 1
for p in "730 500" "745 450" "760 400"; do
    read -r x y <<<"$p"
    x_mouse_move "$win" "$x" "$y"
    x_wait_count "$win" "$X_TMP/step.png" $((x - 5)) $((y - 5)) 11 11 "$white" '>' 5
done
shot=$X_TMP/dragged.png
n=$(x_screenshot_until_count "$win" "$shot" 454 464 13 13 "$pink" 6)
((n > 5)) || x_fail "end of the curve after the drag: $n pink pixels near (460, 470)"
n=$(x_count_colour "$shot" 755 395 11 11 "$white")
((n > 5)) || x_fail "point 9 after the drag: $n white pixels near (760, 400)"
x_button_up 1
# Released, the point stays where it was left.
x_mouse_move "$win" 380 280
# A few frames to show the point following the pointer if it did (a slower machine only looks
# at fewer, it cannot fail here wrongly).
sleep 0.3
x_screenshot "$win" "$shot"
n=$(x_count_colour "$shot" 755 395 11 11 "$white")
((n > 5)) || x_fail "point 9 after the release: $n white pixels near (760, 400)"

x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"
echo "bspline e2e: ok"
exit 0
