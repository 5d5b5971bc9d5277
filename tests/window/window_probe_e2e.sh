#!/usr/bin/env bash
# The window backend end to end: window_probe under Xvfb. Checks the caption and client area,
# the shown page in palette colours, mouse and key input as the program reads them, the close
# request, idle CPU use and the exit code. (Without a display: tests/programs/no_display_test.sh.)
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

x_start_xvfb
e2e_launch window_probe
win=$(x_wait_window PROBA)
x_expect_size "$win" 800 600
x_wait_output ready

# --- The visual page (page 1), not the hidden decoy on page 2.
black="0 0 0"
light_red="252 84 84"
yellow="252 252 84"
green="0 168 0"
blue="0 0 168"
cyan="84 252 252"
shot=$X_TMP/probe.png
x_screenshot_when "$win" "$shot" 799 599 "$blue"  # the last pixel drawn
x_expect_eq "$(x_count_colour "$shot" 90 90 220 120 "$light_red")" 20000 "light red block, 200 x 100"
for p in 100,100 299,100 100,199 299,199; do x_expect_pixel "$shot" "${p%,*}" "${p#*,}" "$light_red"; done
for p in 99,150 300,150 200,99 200,200; do x_expect_pixel "$shot" "${p%,*}" "${p#*,}" "$black"; done
for p in 640,150 560,150 600,110 600,190; do x_expect_pixel "$shot" "${p%,*}" "${p#*,}" "$yellow"; done
x_expect_pixel "$shot" 600 150 "$black"
x_expect_eq "$(x_count_colour "$shot" 390 290 21 310 "$green")" 300 "green line x 400, y 300 ... 599"
x_expect_pixel "$shot" 400 599 "$green"
x_expect_pixel "$shot" 0 0 "$blue"
x_expect_pixel "$shot" 799 599 "$blue"
x_expect_eq "$(x_count_colour "$shot" 0 0 800 600 "$cyan")" 0 "pixels of the hidden page"
# White (255,255,255) is no entry: the nearest is a light grey the page shows instead.
read -r r g b <<<"$(x_pixel "$shot" 200 500)"
((r == g && g == b && r >= 248)) || x_fail "white line shows as ($r, $g, $b)"
x_expect_eq "$(x_count_colour "$shot" 90 495 220 11 "$r $g $b")" 200 "white line, 200 pixels"

# --- Mouse: position, buttons, Shift and Ctrl, a drag past the edge.
mouse() { x_wait_output "mouse $1"; }  # "X Y MASK": the next state the program prints
x_mark
x_mouse_move "$win" 120 80
mouse "120 80 0"
x_button_down 1
mouse "120 80 1"
x_mouse_move "$win" 130 90
mouse "130 90 1"
x_mouse_move "$win" -3 -5  # outside the client area, button held: low 16 bits of -3 and -5
mouse "65533 65531 1"
x_mouse_move "$win" 810 620
mouse "810 620 1"
x_mouse_move "$win" 200 150
mouse "200 150 1"
x_button_up 1
mouse "200 150 0"
x_button_down 3
mouse "200 150 2"
x_button_down 2
mouse "200 150 6"
x_button_up 3
mouse "200 150 4"
x_button_up 2
mouse "200 150 0"
x_key_down shift
x_button_down 1
mouse "200 150 9"
x_key_down ctrl
x_mouse_move "$win" 201 150
mouse "201 150 25"
x_key_up shift
x_button_up 1
mouse "201 150 16"
x_key_up ctrl
x_mouse_move "$win" 202 151
mouse "202 151 0"

# --- The program stands still a while (a machine busy with other work), then reads the mouse
# once a frame: every button change the window took meanwhile shows, one a frame, where it
# happened. A press just after the window took the focus counts too.
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
# Goes on with the stopped program once the X server has sent it all that was done meanwhile:
# the server's reply to another client leaves after the events it queued before.
resume() {
    x_xdotool getmouselocation >/dev/null
    x_signal CONT
}
x_signal STOP
x_xdotool windowfocus --sync "$root"
x_xdotool windowfocus --sync "$win"
x_button_down 1
resume
mouse "202 151 1"
x_button_up 1
mouse "202 151 0"
x_signal STOP  # a click
x_button_down 1
x_button_up 1
resume
mouse "202 151 1"
mouse "202 151 0"
x_button_down 1
mouse "202 151 1"
x_signal STOP  # a release, and a press elsewhere
x_button_up 1
x_mouse_move "$win" 210 160
x_button_down 1
resume
mouse "202 151 0"
mouse "210 160 1"
x_button_up 1
mouse "210 160 0"

# --- Keys as the bytes the program reads.
from=$(x_line_count)
x_key a Return Escape F1 Up alt+d
x_wait_output "key 32"
# The close box: a WM_DELETE_WINDOW request, and Alt+F4, which a window manager would turn into
# the same request. Neither closes the window.
[[ -x $DEMO_BIN_DIR/x_close_request ]] || x_fail "x_close_request is not built (needs libx11-dev)"
"$DEMO_BIN_DIR/x_close_request" "$win" || x_fail "cannot send the close request"
x_wait_output "key 107"
x_key alt+F4
x_wait_output "key 0"
x_wait_output "key 107"
# Time for a stray key byte to show, if there were one (a slower machine only looks for less
# long, it cannot fail here wrongly).
sleep 0.3
keys=$(x_lines_from "$from" | grep '^key ' | cut -d' ' -f2 | xargs)
x_expect_eq "$keys" "97 13 27 0 59 0 72 0 32 0 107 0 107" "key bytes"
kill -0 "$X_PID" 2>/dev/null || x_fail "the close request ended the program"
xwininfo -id "$win" >/dev/null 2>&1 || x_fail "the close request destroyed the window"

# --- Idle: a polling loop, then a blocking key read, use little CPU.
cpu=$(x_cpu_percent 2)
x_note "CPU while polling: $cpu % of one core"
((cpu < 25)) || x_fail "polling loop uses $cpu % of a core"
x_mark
x_key b
x_wait_output "key 98"
cpu=$(x_cpu_percent 2)
x_note "CPU in a blocking key read: $cpu % of one core"
((cpu < 25)) || x_fail "blocking key read uses $cpu % of a core"

# --- The end.
x_key q
x_wait_output "key 113"
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"
[[ ! -s $X_ERR ]] || x_fail "the probe wrote to stderr"
echo "window_probe e2e: ok"
