#!/usr/bin/env bash
# cubic_bezier end to end: the real window under Xvfb, points placed with the space bar and
# Alt+D, one dragged with the left button, a handle end with the right, the marker moved with
# the pointer, screenshots checked, Esc and exit code 0.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# The palette entries nearest to the program's colours, as the window shows them.
white="252 252 252"
black="0 0 0"
red="252 0 0"
light_blue="172 216 232"
light_green="144 240 144"

# The program reads one key a frame and the pointer and buttons once a frame, where the frame
# begins: each step below waits until the window shows that the program took the one before,
# so that two steps never fall into one frame, however slowly a busy machine draws.

x_start_xvfb
e2e_launch cubic_bezier
win=$(x_wait_window "${PROGRAM_CAPTION[cubic_bezier]}")
x_expect_size "$win" 800 600
x_mouse_move "$win" 700 550

# --- Empty chain: only the message, white, centred on x = 399 above y = 299.
shot=$X_TMP/empty.png
x_wait_count "$win" "$shot" 200 280 400 20 "$white" '>' 200
msg=$(x_count_colour "$shot" 200 280 400 20 "$white")
x_expect_eq "$(x_count_colour "$shot" 0 0 800 600 "$white")" "$msg" "white pixels outside the message"

# --- Three points: space, space, Alt+D, each held back until the window shows the one before:
# the top of its circle, 4 pixels up (for point 3, where a red cross lies over it, the top left
# quarter of the circle).
shot=$X_TMP/step.png
x_mouse_move "$win" 200 300
x_key space
x_wait_pixels "$win" "$shot" 200 296 "$white"
x_mouse_move "$win" 400 200
x_key space
x_wait_pixels "$win" "$shot" 400 196 "$white"
x_mouse_move "$win" 600 300
x_key alt+d
x_wait_count "$win" "$shot" 595 295 5 5 "$white" '>' 0

# Drag point 2 from (400, 200) to (400, 420) with the left button: a first step that grabs it,
# then the rest, each held until the circle shows there.
x_mouse_move "$win" 400 200
x_button_down 1
x_mouse_move "$win" 400 230
x_wait_pixels "$win" "$shot" 400 226 "$white"
x_mouse_move "$win" 400 420
x_wait_pixels "$win" "$shot" 400 416 "$white"
x_button_up 1
# Drag the handle end of point 3, (590, 300), to (650, 200) with the right button, held until
# the handle line reaches there.
x_mouse_move "$win" 590 300
x_button_down 3
x_mouse_move "$win" 650 200
x_wait_pixels "$win" "$shot" 650 200 "$white" 625 250 "$white"
x_button_up 3
# The pointer at the left edge puts the marker, a light green circle, on point 1.
x_mouse_move "$win" 0 500
x_wait_pixels "$win" "$shot" 202 300 "$light_green" 200 298 "$light_green"

shot=$X_TMP/chain.png
x_screenshot "$win" "$shot"
# The message's middle, where no point's number comes: the numbers circle their points (one
# turn in about 20 s), and the number of point 1 passes through the message's left end.
x_expect_eq "$(x_count_colour "$shot" 230 280 340 12 "$white")" 0 "message pixels once there are points"
# Point 2 now at (400, 420): the top and left of its white circle; nothing left at (400, 200).
x_expect_pixel "$shot" 400 416 "$white"
x_expect_pixel "$shot" 396 420 "$white"
x_expect_eq "$(x_count_colour "$shot" 380 180 40 40 "$white")" 0 "white pixels where point 2 was"
# Point 1 keeps its handle end 10 pixels to its left.
x_expect_pixel "$shot" 190 300 "$white"
# The handle line of point 3 now leans up to (650, 200).
x_expect_pixel "$shot" 650 200 "$white"
x_expect_pixel "$shot" 625 250 "$white"
# Red crosses on the chain: the cross at point 1 reaches from x = 197 to 204.
x_expect_pixel "$shot" 203 300 "$red"
x_expect_pixel "$shot" 197 300 "$red"
crosses=$(x_count_colour "$shot" 0 0 800 600 "$red")
((crosses > 300)) || x_fail "only $crosses red pixels of crosses"
# The light green marker circle of radius 2 around point 1, and its label below right.
x_expect_pixel "$shot" 202 300 "$light_green"
x_expect_pixel "$shot" 200 298 "$light_green"
label=$(x_count_colour "$shot" 220 292 200 19 "$light_green")
((label > 40)) || x_fail "the marker label shows $label green pixels"
# The light blue polyline shows between the crosses; the rest is black.
chain=$(x_count_colour "$shot" 0 0 800 600 "$light_blue")
((chain > 150)) || x_fail "only $chain light blue pixels of the chain"
x_expect_pixel "$shot" 0 0 "$black"
x_expect_pixel "$shot" 400 200 "$black"

# The frame loop follows the display's pace instead of burning a core.
cpu=$(x_cpu_percent 2)
((cpu < 50)) || x_fail "cubic_bezier uses $cpu % of a core while idle"

# --- Esc ends the program with exit code 0.
x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"
echo "cubic_bezier e2e: passed"
