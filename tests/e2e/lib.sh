# shellcheck shell=bash
# The kit of the window tests of the Linux build: the X driver (tests/support/x_driver.sh, whose
# x_ functions drive the windows), the build's table of the programs, and the launcher of its
# programs.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
#   x_start_xvfb
#   e2e_launch bezier_curve            # or: e2e_launch regression input.txt (its stdin)
#   win=$(x_wait_window "${PROGRAM_CAPTION[bezier_curve]}")
#   for name in "${PROGRAMS[@]}"; do ... "${PROGRAM_LOOP[$name]}" "$(x_end_keys "$name")" ... done
#
# Environment: DEMO_BIN_DIR (the folder of the programs), DEMO_PROGRAMS (the build's table of
# the programs, programs.tsv).

# shellcheck source-path=SCRIPTDIR source=../support/x_driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/x_driver.sh"
X_KIT=e2e

# Mesa's software GL (what a window gets under Xvfb) syncs its worker threads in ways the
# thread sanitizer cannot see; its reports there are not about our code.
printf 'race:swrast_dri.so\nrace:libgallium\n' >"$X_TMP/tsan.supp"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$X_TMP/tsan.supp"
# A leak in a library unloaded before the leak check (Mesa's driver, see tests/lsan.supp) can
# only be told apart by the rest of its stack: record whole stacks, not just the frames that
# keep frame pointers. Costs only the sanitizer builds, and only allocations.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"

program_table_read "${DEMO_PROGRAMS:?DEMO_PROGRAMS must name the table of the programs, programs.tsv in the build folder}" \
    caption ends console loop || x_fail "the table of the programs"

# Starts $DEMO_BIN_DIR/NAME in the background; its stdin is FILE when given, else empty.
e2e_launch() {  # NAME [STDIN_FILE]
    local bin=${DEMO_BIN_DIR:?DEMO_BIN_DIR must name the directory of the programs}/$1
    [[ -x $bin ]] || x_fail "$bin is not built"
    x_start "$1" "${2:-/dev/null}" "$bin"
}
