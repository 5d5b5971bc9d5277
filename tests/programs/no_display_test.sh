#!/usr/bin/env bash
# Every program of the table without a display, or with one of SDL's drivers that show no window
# (SDL_VIDEODRIVER=dummy): the window cannot open, so the program stops at once with exit code 1
# and one line on standard error that names the cause and the fix, rather than running unseen. A program that asks on the console first gets its answers, and stops
# where it opens the window.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

failures=0
for name in "${PROGRAMS[@]}"; do
    bin=$DEMO_BIN_DIR/$name
    x_answers "$name" "$X_TMP/stdin"
    code=0
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u GFX_BACKEND timeout 20 "$bin" \
        <"$X_TMP/stdin" 2>&1 >/dev/null) || code=$?
    if [[ $code != 1 ]]; then
        echo "FAIL: $name: exit code $code without a display, expected 1; stderr: $err" >&2
        failures=$((failures + 1))
    elif [[ $(wc -l <<<"$err") != 1 || $err != "gfx: cannot open the window: "*"run it under Xvfb: xvfb-run -a $bin" ]]; then
        echo "FAIL: $name: the report without a display is not the one line expected: $err" >&2
        failures=$((failures + 1))
    fi
done
# SDL's drivers that show no window are no display either: SDL_VIDEODRIVER=dummy must not run
# a program nobody can see (or end with its key).
for driver in dummy offscreen; do
    for name in "${PROGRAMS[@]}"; do
        bin=$DEMO_BIN_DIR/$name
        x_answers "$name" "$X_TMP/stdin"
        code=0
        err=$(env -u GFX_BACKEND SDL_VIDEODRIVER=$driver timeout 20 "$bin" <"$X_TMP/stdin" 2>&1 >/dev/null) ||
            code=$?
        if [[ $code != 1 ]]; then
            echo "FAIL: $name: exit code $code with SDL_VIDEODRIVER=$driver, expected 1; stderr: $err" >&2
            failures=$((failures + 1))
        elif [[ $(wc -l <<<"$err") != 1 || $err != "gfx: cannot open the window: SDL's video driver '$driver' (SDL_VIDEODRIVER) shows no window; unset SDL_VIDEODRIVER, or run it under Xvfb: xvfb-run -a $bin" ]]; then
            echo "FAIL: $name: the report with SDL_VIDEODRIVER=$driver is not the one line expected: $err" >&2
            failures=$((failures + 1))
        fi
    done
done
((failures == 0)) || exit 1
echo "no display: ${#PROGRAMS[@]} programs end with exit code 1 and one line, also on SDL's unseen drivers"
