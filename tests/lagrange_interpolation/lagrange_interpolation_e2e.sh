#!/usr/bin/env bash
# lagrange_interpolation in its real window under Xvfb: the caption and client area, white
# nodes and a light red curve, a new set on a key, the close box ignored, the end on Esc.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

white="252 252 252"
light_red="252 124 124"

x_start_xvfb
e2e_launch lagrange_interpolation
win=$(x_wait_window "${PROGRAM_CAPTION[lagrange_interpolation]}")
x_expect_size "$win" 800 600

first=$X_TMP/first.png
: >"$X_TMP/none.png"
x_screenshot_new_picture "$win" "$X_TMP/none.png" "$first" "$white"
# Ten circles of radius 2 (at most 16 pixels each, some covered by the curve) and the curve, which
# starts at the leftmost node and so shows at least there.
nodes=$(x_count_colour "$first" 0 0 800 600 "$white")
curve=$(x_count_colour "$first" 0 0 800 600 "$light_red")
x_note "first set: $nodes node pixels, $curve curve pixels"
((nodes >= 40 && nodes <= 160)) || x_fail "$nodes white pixels, expected ten small circles"
((curve >= 1)) || x_fail "no light red curve"
others=$(convert "$first" -depth 8 rgb:- | od -An -v -tu1 -w3 |
    awk -v a="$white" -v b="$light_red" '{ c = $1 " " $2 " " $3; if (c != a && c != b && c != "0 0 0") n++ } END { print n + 0 }')
x_expect_eq "$others" 0 "pixels in other colours"

# Any key but Esc: a new set on a cleared page.
x_key space
second=$X_TMP/second.png
x_screenshot_new_picture "$win" "$first" "$second" "$white"

# The close box queues two bytes: two more sets, and the program goes on.
if [[ -x $DEMO_BIN_DIR/x_close_request ]]; then
    "$DEMO_BIN_DIR/x_close_request" "$win" || x_fail "cannot send the close request"
    third=$X_TMP/third.png
    x_screenshot_new_picture "$win" "$second" "$third" "$white"
    # Time to end, if the close box ended it (a slower machine only looks for less long).
    sleep 0.3
    kill -0 "$X_PID" 2>/dev/null || x_fail "the close box ended the program"
else
    x_note "x_close_request is not built; the close box is not tried"
fi

x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"
[[ ! -s $X_OUT && ! -s $X_ERR ]] || x_fail "the program wrote to the console"
echo "lagrange_interpolation e2e: ok"
