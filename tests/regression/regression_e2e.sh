#!/usr/bin/env bash
# regression with its answers on standard input and its real window under Xvfb: the menu and
# prompt, the caption and client area, yellow pairs and a light red line, a new sample on a key,
# the end on Esc.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

yellow="252 252 0"
light_red="252 124 124"

answers=$X_TMP/answers.txt
printf '1\n25\n' >"$answers"
x_start_xvfb
e2e_launch regression "$answers"
win=$(x_wait_window "${PROGRAM_CAPTION[regression]}")
x_expect_size "$win" 800 600

first=$X_TMP/first.png
: >"$X_TMP/none.png"
x_screenshot_new_picture "$win" "$X_TMP/none.png" "$first" "$yellow"
# 25 circles of radius 2 (12 pixels each, a few covered by the line or by each other) and the
# fitted line over the whole width, which for uniform pairs stays inside the window.
pairs=$(x_count_colour "$first" 0 0 800 600 "$yellow")
line=$(x_count_colour "$first" 0 0 800 600 "$light_red")
x_note "first sample: $pairs pair pixels, $line line pixels"
((pairs >= 200 && pairs <= 300)) || x_fail "$pairs yellow pixels, expected 25 small circles"
((line >= 790)) || x_fail "$line light red pixels, expected a line across the window"
x_expect_eq "$(x_count_colour "$first" 0 0 1 600 "$light_red")" 0 "line pixels in column 0"

x_key a
x_screenshot_new_picture "$win" "$first" "$X_TMP/second.png" "$yellow"

x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"
expected=$X_TMP/expected.txt
printf '%s\n' "TIPURI DE REGRESIE MATEMATICA:" "1 - REGRESIE LINIARA : y=b0+b1*x" \
    "2 - REGRESIE HIPERBOLICA : y=b0+b1/x" "3 - REGRESIE CU FUNCTIE PUTERE : y=b0*x^b1" \
    "4 - REGRESIE EXPONENTIALA : y=b0*b1^X" "5 - REGRESIE PARABOLICA : y=b0+b1*X+b2*X^2" >"$expected"
printf '%s' "Cate perechi (experimentale) x,y ai:" >>"$expected"
cmp -s "$expected" "$X_OUT" || x_fail "console output differs: $(od -c "$X_OUT" | tail -n 3)"
[[ ! -s $X_ERR ]] || x_fail "the program wrote to stderr"
echo "regression e2e: ok"
