#!/usr/bin/env bash
# A long pass drawn straight onto the visible page shows while it is drawn: with millions of
# pairs the yellow circles appear in the window long before the fitted line, the window follows
# a resize meanwhile, and a key typed during the pass waits in the queue until the pass is done.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lib=${E2E_LIB:-}
[[ -f $lib ]] || lib=$here/../e2e/lib.sh
# shellcheck source=../e2e/lib.sh
source "$lib"

yellow="252 252 0"
light_red="252 124 124"
answers=$E2E_TMP/answers.txt
# Enough pairs for a pass of several seconds in the fastest of the builds tested (the
# sanitized one, at -O1: about 10 s for 100 million pairs).
printf '1\n100000000\n' >"$answers"
e2e_start_xvfb 1800x1300
e2e_launch regression "$answers"
e2e_wait_window "${E2E_CAPTION[regression]}"

# The first picture with pairs on it: the line, drawn after the last pair, is not there yet.
shot=$E2E_TMP/growing.png
deadline=$((SECONDS + 20))
until e2e_screenshot "$shot" && (($(e2e_count_colour "$shot" 0 0 800 600 "$yellow") > 0)); do
    ((SECONDS < deadline)) || e2e_fail "no pair showed within 20 s"
    sleep 0.05
done
pairs=$(e2e_count_colour "$shot" 0 0 800 600 "$yellow")
e2e_expect_eq "$(e2e_count_colour "$shot" 0 0 800 600 "$light_red")" 0 "light red pixels while the pairs are drawn"
e2e_note "$pairs yellow pixels before the line"

# Esc during the pass waits; a resize is followed while the pass goes on.
e2e_key Escape
e2e_x windowmove --sync "$E2E_WIN" 100 50
e2e_x windowsize "$E2E_WIN" 1600 1200
E2E_WIN_X=100
E2E_WIN_Y=50
big=$E2E_TMP/big.png
deadline=$((SECONDS + 20))
until [[ $(e2e_window_size) == "1600 1200" ]] && e2e_screenshot "$big" &&
    (($(e2e_count_colour "$big" 800 600 800 600 "$yellow") > 0)); do
    ((SECONDS < deadline)) || e2e_fail "the resized window showed no pairs in its lower right quarter within 20 s"
    sleep 0.1
done
kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "regression ended before its pass could show at the new size"
# The pass ends with the line, then the Esc typed during it is read.
e2e_wait_exit 120
e2e_expect_eq "$E2E_EXIT" 0 "exit code after the Esc typed during the pass"
echo "growing page e2e: ok"
