#!/usr/bin/env bash
# An output nobody reads: the trace goes into a pipe whose reader never reads, so the program's
# write blocks once the pipe is full. A signal must still end it promptly, as the signal would
# (128 + N), and not wait for the write. And a reader that goes away is a failed output like
# any other: exit code 4 and one line, not a silent end by SIGPIPE.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lib=${E2E_LIB:-}
[[ -f $lib ]] || lib=$here/../e2e/lib.sh
# shellcheck source=../e2e/lib.sh
source "$lib"

pipe=$E2E_TMP/trace.pipe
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
trap 'stop_reader; e2e_cleanup' EXIT
# bspline animates: every frame adds to the trace, far more than the pipe holds.
printf '100 100 0 x1000000\n' >"$E2E_TMP/script"

ulimit -c 0  # SIGQUIT would leave a core file
declare -A number=([HUP]=1 [INT]=2 [QUIT]=3 [TERM]=15)
for sig in TERM INT HUP QUIT; do
    start_reader
    GFX_BACKEND=headless GFX_SCRIPT=$E2E_TMP/script GFX_TRACE=$pipe GFX_SEED=1 \
        e2e_launch_interruptible bspline
    sleep 1  # the pipe fills at once; the program waits in its write
    kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "bspline ended before SIG$sig was sent"
    e2e_signal "$sig"
    e2e_wait_exit 5
    e2e_expect_eq "$E2E_EXIT" $((128 + number[$sig])) "exit code after SIG$sig with the trace stalled"
    stop_reader
done

# --- The reader goes away while the program waits in its write.
start_reader
GFX_BACKEND=headless GFX_SCRIPT=$E2E_TMP/script GFX_TRACE=$pipe GFX_SEED=1 e2e_launch bspline
sleep 1
stop_reader
e2e_wait_exit 5
e2e_expect_eq "$E2E_EXIT" 4 "exit code when the trace's reader goes away"
e2e_expect_eq "$(cat "$E2E_ERR")" "gfx: cannot write the trace $pipe: Broken pipe" "the report"
echo "stalled output: ok"
