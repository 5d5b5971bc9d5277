#!/usr/bin/env bash
# bezier_eight end to end: the real window under Xvfb with its starting picture, a drag with
# the left button, and a key that ends it with exit code 0.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

black="0 0 0"
white="252 252 252"  # the palette entry nearest to (255,255,255)
light_red="252 124 124"

x_start_xvfb
e2e_launch bezier_eight
win=$(x_wait_window "${PROGRAM_CAPTION[bezier_eight]}")
x_expect_size "$win" 800 600

# The window may appear before its first frame is shown: wait for the picture.
shot=$X_TMP/start.png
x_screenshot_when "$win" "$shot" 242 60 "$white"  # the circle of point 1
x_expect_pixel "$shot" 561 419 "$white"     # the circle of point 6
x_expect_pixel "$shot" 247 140 "$light_red" # the curve at t = 1/3
red=$(x_count_colour "$shot" 0 0 800 600 "$light_red")
((red > 400)) || x_fail "curve of $red light red pixels"
x_expect_pixel "$shot" 700 550 "$black"

# Hold the left button far from every point: point 6, the nearest, jumps to the pointer.
# Held until the window shows it there (the circles show where the points were when the frame
# began, so from the second frame with the button down).
x_mouse_move "$win" 700 550
x_button_down 1
shot=$X_TMP/held.png
x_wait_pixels "$win" "$shot" 702 550 "$white" 561 419 "$black"
x_button_up 1
x_mouse_move "$win" 400 500
# Nothing must move now; a few frames to show it if it did (a slower machine only looks at
# fewer, it cannot fail here wrongly).
sleep 0.3
shot=$X_TMP/dragged.png
x_screenshot "$win" "$shot"
x_expect_pixel "$shot" 702 550 "$white"
x_expect_pixel "$shot" 561 419 "$black"
x_expect_pixel "$shot" 242 60 "$white"

x_key a
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"
