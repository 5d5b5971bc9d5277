#!/usr/bin/env bash
# The window under faults: the X server going away, another program destroying the window or
# killing its connection, no usable GL driver. A lost display ends the program at once with
# exit code 1 and one line that names the display and what to do, with the trace it was asked
# to write complete; a missing GL driver only means drawing without GL.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

blue="0 0 168"
light_red="252 84 84"

# Ends one run: the program must stop by itself (a lost display is noticed at once; the bound,
# X_WAIT, only keeps a broken build from hanging the test).
expect_lost() {  # WHAT STDERR_PATTERN
    x_wait_exit
    x_expect_eq "$X_EXIT" 1 "exit code after $1"
    local err
    err=$(cat "$X_ERR")
    [[ $(wc -l <"$X_ERR") == 1 && $err == $2 ]] || x_fail "report after $1: $err"
    x_note "$1: $err"
}

# A trace ends with a whole line, whatever moment the program was stopped at.
expect_whole_trace() {  # FILE
    [[ -s $1 ]] || x_fail "the trace $1 is empty"
    [[ $(tail -c 1 "$1" | od -An -c | tr -d ' ') == '\n' ]] || x_fail "the trace ends mid-line: $(tail -n 1 "$1")"
}

probe=$DEMO_BIN_DIR/window_probe

# --- The X server ends while the probe polls, and while a pass program waits in a key read.
for who in window_probe lagrange_interpolation; do
    x_start_xvfb
    trace=$X_TMP/$who.trace
    GFX_TRACE=$trace e2e_launch "$who"
    if [[ $who == window_probe ]]; then
        win=$(x_wait_window PROBA)
        x_wait_output ready
    else
        win=$(x_wait_window "${PROGRAM_CAPTION[lagrange_interpolation]}")
        # Its first set shown, it waits for a key.
        x_screenshot_new_picture "$win" /dev/null "$X_TMP/lagrange.png" "252 252 252"
    fi
    display=$DISPLAY
    x_stop_xvfb KILL
    expect_lost "the X server ended ($who)" \
        "gfx: lost the connection to the display $display *start $DEMO_BIN_DIR/$who again*"
    expect_whole_trace "$trace"
done

# --- The X server ends while the program's write to its trace is stuck (a pipe nobody reads):
# it ends all the same, at once, with the one line.
x_start_xvfb
pipe=$X_TMP/trace.pipe
mkfifo "$pipe"
exec 3<>"$pipe"  # a reader that never reads
GFX_TRACE=$pipe e2e_launch bspline
win=$(x_wait_window "${PROGRAM_CAPTION[bspline]}")
x_wait_blocked_in_write "$pipe"  # bspline traces every frame: the pipe fills, the program waits in its write
display=$DISPLAY
x_stop_xvfb KILL
expect_lost "the X server ended (trace stalled)" \
    "gfx: lost the connection to the display $display *start $DEMO_BIN_DIR/bspline again*"
exec 3>&-

# --- The X server ends while the program runs with standard error closed: the X connection
# must not take descriptor 2 (the line for the lost display would go into it), and the program
# ends with 1 all the same.
x_start_xvfb
# shellcheck disable=SC2016  # $0 is the inner shell's
x_start window_probe /dev/null bash -c 'exec "$0" 2>&-' "$probe"
win=$(x_wait_window PROBA)
x_wait_output ready
x_stop_xvfb KILL
x_wait_exit
x_expect_eq "$X_EXIT" 1 "exit code after the X server ended, standard error closed"

# --- Another program destroys the window, or kills the program's connection to the server.
x_start_xvfb
e2e_launch window_probe
win=$(x_wait_window PROBA)
x_wait_output ready
x_xdotool windowclose "$win"
expect_lost "the window was destroyed" \
    "gfx: another program destroyed the window on the display $DISPLAY; start $probe again"

e2e_launch window_probe
win=$(x_wait_window PROBA)
x_wait_output ready
x_xdotool windowkill "$win"
expect_lost "the connection was killed" "gfx: lost the connection to the display $DISPLAY *"

# Mesa's GL drivers keep allocations that a sanitizer build reports as leaks; by the time it
# looks the driver is unloaded and the report cannot even name it. Not ours to free.
mesa_lsan="${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0"
# Without the leak check, whole stacks are only a cost (Mesa allocates a lot as it draws).
mesa_asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1"

# --- No GL driver can be loaded: the window still shows the page, and the program ends as usual.
LSAN_OPTIONS=$mesa_lsan ASAN_OPTIONS=$mesa_asan LIBGL_DRIVERS_PATH=$X_TMP/no-drivers e2e_launch window_probe
win=$(x_wait_window PROBA)
x_wait_output ready
shot=$X_TMP/no-gl.png
x_screenshot_when "$win" "$shot" 799 599 "$blue"
x_expect_pixel "$shot" 100 100 "$light_red"
x_key q
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code without a GL driver"
grep -q '^gfx:' "$X_ERR" && x_fail "the layer reported a missing GL driver as an error: $(cat "$X_ERR")"

# --- OpenGL kept even in software (GFX_PRESENT=gl), as a machine with a GPU draws: same page.
LSAN_OPTIONS=$mesa_lsan ASAN_OPTIONS=$mesa_asan GFX_PRESENT=gl e2e_launch window_probe
win=$(x_wait_window PROBA)
x_wait_output ready
gl_shot=$X_TMP/gl.png
x_screenshot_when "$win" "$gl_shot" 799 599 "$blue"
x_expect_eq "$(x_pixels_differing "$shot" "$gl_shot")" 0 "pixels that differ between the GL and the CPU path"
x_key q
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code with GL"

# --- A display of 30 bits a pixel, whose window surface SDL cannot draw into: OpenGL (here in
# software) draws instead, the same page, and the program runs as usual.
x_stop_xvfb
x_start_xvfb 1024x768 30
LSAN_OPTIONS=$mesa_lsan ASAN_OPTIONS=$mesa_asan e2e_launch window_probe
win=$(x_wait_window PROBA)
x_wait_output ready
deep_shot=$X_TMP/depth30.png
x_screenshot_when "$win" "$deep_shot" 799 599 "$blue"
convert "$deep_shot" -depth 8 "$X_TMP/depth30-8.png"  # the screenshot has 10 bits a channel
x_expect_eq "$(x_pixels_differing "$shot" "$X_TMP/depth30-8.png")" 0 "pixels that differ on a display of 30 bits"
x_key q
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code on a display of 30 bits"
grep -q '^gfx:' "$X_ERR" && x_fail "a display of 30 bits: $(cat "$X_ERR")"
echo "window faults e2e: ok"
