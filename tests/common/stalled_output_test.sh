#!/usr/bin/env bash
# An output nobody reads: the trace goes into a pipe whose reader never reads, so the program's
# write blocks once the pipe is full. A signal must still end it promptly, as the signal would
# (128 + N), and not wait for the write. And a reader that goes away is a failed output like
# any other: exit code 4 and one line, not a silent end by SIGPIPE.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

pipe=$X_TMP/trace.pipe
mkfifo "$pipe"
reader=""
# A reader that never reads: writes block once the pipe holds 64 KiB. (Its open waits for the
# program's.)
start_reader() {
    sleep 600 <"$pipe" &
    reader=$!
}
stop_reader() {
    kill "$reader" 2>/dev/null || true
    wait "$reader" 2>/dev/null || true
}
x_at_exit stop_reader
# bspline animates: every frame adds to the trace, far more than the pipe holds.
printf '100 100 0 x1000000\n' >"$X_TMP/script"

ulimit -c 0  # SIGQUIT would leave a core file
declare -A number=([HUP]=1 [INT]=2 [QUIT]=3 [TERM]=15)
for sig in TERM INT HUP QUIT; do
    start_reader
    GFX_BACKEND=headless GFX_SCRIPT=$X_TMP/script GFX_TRACE=$pipe GFX_SEED=1 \
        x_interruptible e2e_launch bspline
    x_wait_blocked_in_write "$pipe"  # the pipe fills at once; the program waits in its write
    x_signal "$sig"
    # Promptly: at once, not after the write; the bound only keeps a broken build from hanging.
    x_wait_exit
    x_expect_eq "$X_EXIT" $((128 + number[$sig])) "exit code after SIG$sig with the trace stalled"
    stop_reader
done

# --- The reader goes away while the program waits in its write.
start_reader
GFX_BACKEND=headless GFX_SCRIPT=$X_TMP/script GFX_TRACE=$pipe GFX_SEED=1 e2e_launch bspline
x_wait_blocked_in_write "$pipe"
stop_reader
x_wait_exit
x_expect_eq "$X_EXIT" 4 "exit code when the trace's reader goes away"
x_expect_eq "$(cat "$X_ERR")" "gfx: cannot write the trace $pipe: Broken pipe" "the report"
echo "stalled output: ok"
