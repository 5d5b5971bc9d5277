#!/usr/bin/env bash
# A script as large as the reader takes (64 MiB), made of the shortest frame lines there are
# (':'), replayed under a limit on the program's memory: it is played as it is read, so it
# runs in little more memory than its text; and where even the text does not fit, the run ends
# with exit code 2 and one line, never with an abort.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

bin=$DEMO_BIN_DIR/bezier_curve
# A sanitizer's runtime reserves terabytes of address space: no limit on it can hold.
# (Matched on ldd's whole output: grep -q in a pipe may end ldd by SIGPIPE, which pipefail
# counts as no match.)
if [[ $(ldd "$bin") =~ lib(a|t)san ]]; then
    echo "large script: skipped in a sanitizer build (it cannot run under a memory limit)"
    exit 0
fi

script=$X_TMP/large.txt
{
    printf '100 100 0 : 27\n\n'  # bezier_curve ends on the key of the first frame
    head -c $((64 * 1024 * 1024 - 16)) < <(yes :)
} >"$script"
x_expect_eq "$(stat -c %s "$script")" $((64 * 1024 * 1024)) "size of the script"

run() {  # LIMIT_MIB SCRIPT: sets code and err
    code=0
    err=$( (ulimit -v $(($1 * 1024)) && GFX_BACKEND=headless GFX_SCRIPT=$2 "$bin" </dev/null 2>&1 >/dev/null)) || code=$?
}

run 1024 "$script"
x_expect_eq "$code" 0 "exit code of the replay under 1 GiB (stderr: $err)"
x_expect_eq "$err" "" "standard error"

# The least memory a run of a one-line script takes, to 8 MiB: with 16 MiB more, the 64 MiB
# text cannot be held.
printf '100 100 0 : 27\n' >"$X_TMP/small.txt"
low=0 high=1024
while ((high - low > 8)); do
    mid=$(((low + high) / 2))
    run "$mid" "$X_TMP/small.txt"
    if [[ $code == 0 ]]; then high=$mid; else low=$mid; fi
done
run $((high + 16)) "$script"
x_expect_eq "$code" 2 "exit code when the script does not fit in $((high + 16)) MiB"
[[ $err == "gfx: the script $script does not fit in the memory this program may use; check GFX_SCRIPT" ]] ||
    x_fail "the report: $err"
echo "large script: ok (the least memory of a run: $high MiB)"
