#!/usr/bin/env bash
# circle_three_points in a real window under Xvfb: caption and client area, the first picture
# in palette colours, the pointer ring, a drag with the left button, Shift+left moving nothing,
# and exit code 0 after a key.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

white="252 252 252"
yellow="252 252 0"
red="252 0 0"
light_green="144 240 144"
black="0 0 0"

shot=$X_TMP/shot.png

x_start_xvfb
e2e_launch circle_three_points
win=$(x_wait_window "${PROGRAM_CAPTION[circle_three_points]}")
x_expect_size "$win" 800 600

# The start: rings at (400, 300), (500, 300), (450, 200), the circle of radius 62 around
# (450, 262), yellow grid points inside it, the pointer ring light green inside the circle.
x_mouse_move "$win" 450 262
x_screenshot_when "$win" "$shot" 460 262 "$light_green"
for p in "403 300" "503 300" "450 197" "512 262" "388 262" "450 200"; do
    x_expect_pixel "$shot" $p "$white"
done
x_expect_pixel "$shot" 420 240 "$yellow"
x_expect_pixel "$shot" 421 240 "$black"
x_expect_pixel "$shot" 420 200 "$black"
yellow_count=$(x_count_colour "$shot" 0 0 800 600 "$yellow")
# 766 grid points, less the few under the pointer ring and the white circle.
((yellow_count > 700 && yellow_count <= 766)) || x_fail "$yellow_count yellow grid points"

# Outside the circle the pointer ring is red.
x_mouse_move "$win" 100 100
x_screenshot_when "$win" "$shot" 110 100 "$red"

# The left button pulls the nearest point, P[0], and drags it along. The program samples the
# mouse once a frame, so each state is held until the window shows it.
x_mouse_move "$win" 100 300
x_button_down 1
x_wait_pixels "$win" "$shot" 103 300 "$white" 403 300 "$black"
x_mouse_move "$win" 150 300
x_wait_pixels "$win" "$shot" 153 300 "$white"
x_button_up 1

# Shift with the left button moves nothing.
x_mouse_move "$win" 300 500
x_key_down shift
x_button_down 1
# Held while the window shows the pointer there, and a few frames more (a slower machine only
# holds it for fewer, it cannot fail here wrongly).
x_screenshot_when "$win" "$shot" 310 500 "$red"
sleep 0.3
x_button_up 1
x_key_up shift
x_screenshot_when "$win" "$shot" 310 500 "$red"
x_expect_pixel "$shot" 153 300 "$white"
x_expect_pixel "$shot" 450 197 "$white"
x_expect_pixel "$shot" 303 500 "$black"

x_key a
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"
echo "circle_three_points e2e: ok"
