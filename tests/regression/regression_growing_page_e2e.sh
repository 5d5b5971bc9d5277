#!/usr/bin/env bash
# A long pass drawn straight onto the visible page shows while it is drawn: with millions of
# pairs the yellow circles appear in the window long before the fitted line, the window follows
# a resize meanwhile, and a key typed during the pass waits in the queue until the pass is done.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

yellow="252 252 0"
light_red="252 124 124"
answers=$X_TMP/answers.txt
# Enough pairs for a pass of several seconds in the fastest of the builds tested (the
# sanitized one, at -O1: about 10 s for 100 million pairs).
printf '1\n100000000\n' >"$answers"
x_start_xvfb 1800x1300
e2e_launch regression "$answers"
win=$(x_wait_window "${PROGRAM_CAPTION[regression]}")

# The first picture with pairs on it: the line, drawn after the last pair, is not there yet.
shot=$X_TMP/growing.png
deadline=$((SECONDS + 20))
until x_screenshot "$win" "$shot" && (($(x_count_colour "$shot" 0 0 800 600 "$yellow") > 0)); do
    ((SECONDS < deadline)) || x_fail "no pair showed within 20 s"
    sleep 0.05
done
pairs=$(x_count_colour "$shot" 0 0 800 600 "$yellow")
x_expect_eq "$(x_count_colour "$shot" 0 0 800 600 "$light_red")" 0 "light red pixels while the pairs are drawn"
x_note "$pairs yellow pixels before the line"

# Esc during the pass waits; a resize is followed while the pass goes on.
x_key Escape
x_window_resize "$win" 1600 1200
big=$X_TMP/big.png
deadline=$((SECONDS + 20))
until x_screenshot "$win" "$big" && (($(x_count_colour "$big" 800 600 800 600 "$yellow") > 0)); do
    ((SECONDS < deadline)) || x_fail "the resized window showed no pairs in its lower right quarter within 20 s"
    sleep 0.1
done
kill -0 "$X_PID" 2>/dev/null || x_fail "regression ended before its pass could show at the new size"
# The pass ends with the line, then the Esc typed during it is read.
x_wait_exit 120
x_expect_eq "$X_EXIT" 0 "exit code after the Esc typed during the pass"
echo "growing page e2e: ok"
