#!/usr/bin/env bash
# bezier_path end to end: the real window under Xvfb, four points placed with the left
# button, the construction view, the right button to the road view, Esc and exit code 0.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

black="0 0 0"
white="252 252 252"       # the palette entry nearest to (255,255,255)
light_cyan="224 252 252"  # and to light cyan (224,255,255): the curve stands apart from the polygon
light_red="252 124 124"
grey="168 168 168"

# The picture changes only while a button is down: each press is held until the window shows
# its effect, the pixel (PX, PY) in COLOUR.
press() {  # BUTTON X Y PX PY COLOUR
    x_mouse_move "$win" "$2" "$3"
    x_button_down "$1"
    x_wait_pixels "$win" "$X_TMP/press.png" "$4" "$5" "$6"
    x_button_up "$1"
}

x_start_xvfb
e2e_launch bezier_path
win=$(x_wait_window "${PROGRAM_CAPTION[bezier_path]}")
x_expect_size "$win" 800 600

shot=$X_TMP/empty.png
x_screenshot "$win" "$shot"
x_expect_eq "$(x_count_colour "$shot" 0 0 800 600 "$black")" 480000 "black page before a press"

# The corners of a square; each press on empty space adds a point. The program reads the mouse
# once a frame: the second corner's release of the first and its own press come while the program
# stands still (as on a machine busy with other work), so both reach it in one frame's time, and
# it must still see the button go up and down again.
x_mouse_move "$win" 100 100
x_button_down 1
x_wait_pixels "$win" "$X_TMP/press.png" 103 100 "$light_red"
x_signal STOP
x_button_up 1
x_mouse_move "$win" 500 100
x_button_down 1
x_xdotool getmouselocation >/dev/null  # the server has sent the program what came meanwhile
x_signal CONT
x_wait_pixels "$win" "$X_TMP/press.png" 503 100 "$light_red"
x_button_up 1
for p in "500 400" "100 400"; do
    read -r x y <<<"$p"
    press 1 "$x" "$y" $((x + 3)) "$y" "$light_red"
done
shot=$X_TMP/construction.png
x_screenshot "$win" "$shot"
for p in "103 100" "503 100" "503 400" "103 400"; do x_expect_pixel "$shot" $p "$light_red"; done
for p in "110 100" "500 110" "490 400" "100 390"; do x_expect_pixel "$shot" $p "$white"; done
x_expect_pixel "$shot" 300 100 "$light_cyan"  # the curve touches the top edge in its middle
x_expect_pixel "$shot" 450 138 "$light_cyan"  # and cuts the corner at (500, 100)
n=$(x_count_colour "$shot" 0 0 800 600 "$light_cyan")
((n > 1000)) || x_fail "curve of $n light cyan pixels"
x_expect_pixel "$shot" 300 250 "$black"
x_expect_pixel "$shot" 650 250 "$black"

# A drag: grab the corner at (500, 400) and move it; the left button stays down meanwhile.
# The first frame with the button down must see it at the corner, or the press would add a point
# at the end of the drag: a short step first, held until the point shows there.
x_mouse_move "$win" 505 395
x_button_down 1
x_mouse_move "$win" 510 405
x_wait_pixels "$win" "$X_TMP/step.png" 513 405 "$light_red"
x_mouse_move "$win" 600 500
shot=$X_TMP/dragged.png
x_wait_pixels "$win" "$shot" 603 500 "$light_red"
x_button_up 1
x_expect_pixel "$shot" 603 500 "$light_red"
x_expect_pixel "$shot" 503 400 "$black"

# The road view: a grey band along the path, no points, no polygon.
press 3 700 300 300 120 "$grey"
shot=$X_TMP/road.png
x_screenshot "$win" "$shot"
x_expect_eq "$(x_count_colour "$shot" 0 0 800 600 "$light_red")" 0 "light red in the road view"
x_expect_pixel "$shot" 300 120 "$grey"
x_expect_pixel "$shot" 300 80 "$grey"
grey_count=$(x_count_colour "$shot" 0 0 800 600 "$grey")
((grey_count > 40000)) || x_fail "road of $grey_count grey pixels"
x_expect_pixel "$shot" 300 250 "$black"

# Back to the construction view with the right button again (elsewhere: a move to where the
# pointer already is would wait for a motion that never comes).
press 3 720 320 103 100 "$light_red"
shot=$X_TMP/back.png
x_screenshot "$win" "$shot"
x_expect_eq "$(x_count_colour "$shot" 0 0 800 600 "$grey")" 0 "grey in the construction view"
x_expect_pixel "$shot" 103 100 "$light_red"

x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"
