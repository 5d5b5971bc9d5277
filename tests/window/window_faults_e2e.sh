#!/usr/bin/env bash
# The window under faults: the X server going away, another program destroying the window or
# killing its connection, no usable GL driver. A lost display ends the program at once with
# exit code 1 and one line that names the display and what to do, with the trace it was asked
# to write complete; a missing GL driver only means drawing without GL.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lib=${E2E_LIB:-}
[[ -f $lib ]] || lib=$here/../e2e/lib.sh
# shellcheck source=../e2e/lib.sh
source "$lib"

blue="0 0 168"
light_red="252 84 84"

# Ends one run: the program must stop by itself within a few seconds (a lost display is noticed
# at once; the bound only keeps a broken build from hanging the test).
expect_lost() {  # WHAT STDERR_PATTERN
    e2e_wait_exit 5
    e2e_expect_eq "$E2E_EXIT" 1 "exit code after $1"
    local err
    err=$(cat "$E2E_ERR")
    [[ $(wc -l <"$E2E_ERR") == 1 && $err == $2 ]] || e2e_fail "report after $1: $err"
    e2e_note "$1: $err"
}

# A trace ends with a whole line, whatever moment the program was stopped at.
expect_whole_trace() {  # FILE
    [[ -s $1 ]] || e2e_fail "the trace $1 is empty"
    [[ $(tail -c 1 "$1" | od -An -c | tr -d ' ') == '\n' ]] || e2e_fail "the trace ends mid-line: $(tail -n 1 "$1")"
}

probe=$DEMO_BIN_DIR/window_probe

# --- The X server ends while the probe polls, and while a pass program waits in a key read.
for who in window_probe lagrange_interpolation; do
    e2e_start_xvfb
    trace=$E2E_TMP/$who.trace
    GFX_TRACE=$trace e2e_launch "$who"
    if [[ $who == window_probe ]]; then
        e2e_wait_window PROBA
        e2e_wait_output ready
    else
        e2e_wait_window "${E2E_CAPTION[lagrange_interpolation]}"
        sleep 0.5
    fi
    display=$DISPLAY
    kill -9 "$E2E_XVFB_PID"
    wait "$E2E_XVFB_PID" 2>/dev/null || true
    E2E_XVFB_PID=""
    expect_lost "the X server ended ($who)" \
        "gfx: lost the connection to the display $display *start $DEMO_BIN_DIR/$who again*"
    expect_whole_trace "$trace"
done

# --- The X server ends while the program's write to its trace is stuck (a pipe nobody reads):
# it ends all the same, at once, with the one line.
e2e_start_xvfb
pipe=$E2E_TMP/trace.pipe
mkfifo "$pipe"
exec 3<>"$pipe"  # a reader that never reads
GFX_TRACE=$pipe e2e_launch bspline
e2e_wait_window "${E2E_CAPTION[bspline]}"
sleep 1  # bspline traces every frame: the pipe is full and the program waits in its write
display=$DISPLAY
kill -9 "$E2E_XVFB_PID"
wait "$E2E_XVFB_PID" 2>/dev/null || true
E2E_XVFB_PID=""
expect_lost "the X server ended (trace stalled)" \
    "gfx: lost the connection to the display $display *start $DEMO_BIN_DIR/bspline again*"
exec 3>&-

# --- The X server ends while the program runs with standard error closed: the X connection
# must not take descriptor 2 (the line for the lost display would go into it), and the program
# ends with 1 all the same.
e2e_start_xvfb
E2E_NAME=window_probe
E2E_OUT=$E2E_TMP/closed.out
E2E_ERR=$E2E_TMP/closed.err
: >"$E2E_OUT"
: >"$E2E_ERR"
"$probe" </dev/null >"$E2E_OUT" 2>&- &
E2E_PID=$!
E2E_MARK=0
e2e_wait_window PROBA
e2e_wait_output ready
kill -9 "$E2E_XVFB_PID"
wait "$E2E_XVFB_PID" 2>/dev/null || true
E2E_XVFB_PID=""
e2e_wait_exit 5
e2e_expect_eq "$E2E_EXIT" 1 "exit code after the X server ended, standard error closed"

# --- Another program destroys the window, or kills the program's connection to the server.
e2e_start_xvfb
e2e_launch window_probe
e2e_wait_window PROBA
e2e_wait_output ready
e2e_x windowclose "$E2E_WIN"
expect_lost "the window was destroyed" \
    "gfx: another program destroyed the window on the display $DISPLAY; start $probe again"

e2e_launch window_probe
e2e_wait_window PROBA
e2e_wait_output ready
e2e_x windowkill "$E2E_WIN"
expect_lost "the connection was killed" "gfx: lost the connection to the display $DISPLAY *"

# Mesa's GL drivers keep allocations that a sanitizer build reports as leaks; by the time it
# looks the driver is unloaded and the report cannot even name it. Not ours to free.
mesa_lsan="${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0"
# Without the leak check, whole stacks are only a cost (Mesa allocates a lot as it draws).
mesa_asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1"

# --- No GL driver can be loaded: the window still shows the page, and the program ends as usual.
LSAN_OPTIONS=$mesa_lsan ASAN_OPTIONS=$mesa_asan LIBGL_DRIVERS_PATH=$E2E_TMP/no-drivers e2e_launch window_probe
e2e_wait_window PROBA
e2e_wait_output ready
shot=$E2E_TMP/no-gl.png
e2e_screenshot_when "$shot" 799 599 "$blue"
e2e_expect_pixel "$shot" 100 100 "$light_red"
e2e_key q
e2e_wait_exit 10
e2e_expect_eq "$E2E_EXIT" 0 "exit code without a GL driver"
grep -q '^gfx:' "$E2E_ERR" && e2e_fail "the layer reported a missing GL driver as an error: $(cat "$E2E_ERR")"

# --- OpenGL kept even in software (GFX_PRESENT=gl), as a machine with a GPU draws: same page.
LSAN_OPTIONS=$mesa_lsan ASAN_OPTIONS=$mesa_asan GFX_PRESENT=gl e2e_launch window_probe
e2e_wait_window PROBA
e2e_wait_output ready
gl_shot=$E2E_TMP/gl.png
e2e_screenshot_when "$gl_shot" 799 599 "$blue"
compare -metric AE "$shot" "$gl_shot" null: 2>"$E2E_TMP/ae" || true
e2e_expect_eq "$(cat "$E2E_TMP/ae")" 0 "pixels that differ between the GL and the CPU path"
e2e_key q
e2e_wait_exit 10
e2e_expect_eq "$E2E_EXIT" 0 "exit code with GL"

# --- A display of 30 bits a pixel, whose window surface SDL cannot draw into: OpenGL (here in
# software) draws instead, the same page, and the program runs as usual.
kill "$E2E_XVFB_PID"
wait "$E2E_XVFB_PID" 2>/dev/null || true
e2e_start_xvfb 1024x768 30
LSAN_OPTIONS=$mesa_lsan ASAN_OPTIONS=$mesa_asan e2e_launch window_probe
e2e_wait_window PROBA
e2e_wait_output ready
deep_shot=$E2E_TMP/depth30.png
e2e_screenshot_when "$deep_shot" 799 599 "$blue"
convert "$deep_shot" -depth 8 "$E2E_TMP/depth30-8.png"  # the screenshot has 10 bits a channel
compare -metric AE "$shot" "$E2E_TMP/depth30-8.png" null: 2>"$E2E_TMP/ae" || true
e2e_expect_eq "$(cat "$E2E_TMP/ae")" 0 "pixels that differ on a display of 30 bits"
e2e_key q
e2e_wait_exit 10
e2e_expect_eq "$E2E_EXIT" 0 "exit code on a display of 30 bits"
grep -q '^gfx:' "$E2E_ERR" && e2e_fail "a display of 30 bits: $(cat "$E2E_ERR")"
echo "window faults e2e: ok"
