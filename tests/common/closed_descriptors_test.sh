#!/usr/bin/env bash
# A program started with standard error (or input, or output) closed: the files the layer opens
# must not take descriptors 0 ... 2, or the one line of an error lands in them (the trace). With
# each closed, the run ends as usual and the trace holds the trace only.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

bin=$DEMO_BIN_DIR/bezier_curve
trace=$X_TMP/trace.txt
printf '100 100 0 : 27\n' >"$X_TMP/script"

# name, exit code, the trace's first line, environment: no display (the window cannot open) and a
# refused setting (refused as the run's settings are read, before the window is asked for: its
# caption is written in the run's language, so nothing is traced).
window='window 3 6 "CURBA BEZIER"'
cases=(
    "no display|1|$window|GFX_BACKEND="
    "a refused seed|2||GFX_BACKEND=headless GFX_SCRIPT=$X_TMP/script GFX_SEED=-1"
    "a run to its end key|0|$window|GFX_BACKEND=headless GFX_SCRIPT=$X_TMP/script"
)
for closed in 0 1 2; do
    for c in "${cases[@]}"; do
        IFS='|' read -r what expected first settings <<<"$c"
        rm -f "$trace"
        code=0
        # shellcheck disable=SC2086  # the settings are words
        env -u DISPLAY -u WAYLAND_DISPLAY GFX_TRACE="$trace" $settings \
            bash -c "exec \"\$0\" $closed>&-" "$bin" </dev/null >/dev/null 2>&1 || code=$?
        x_expect_eq "$code" "$expected" "exit code with descriptor $closed closed, $what"
        grep -qs 'gfx:' "$trace" && x_fail "descriptor $closed closed, $what: the report is in the trace: $(cat "$trace")"
        [[ $(head -n 1 "$trace" 2>/dev/null) == "$first" ]] ||
            x_fail "descriptor $closed closed, $what: the trace starts with '$(head -n 1 "$trace")'"
    done
done
echo "closed descriptors: ok"
