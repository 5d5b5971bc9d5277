# shellcheck shell=bash disable=SC2034  # the WIN_ variables are read by the scripts that source this
# Wine test kit: the X driver (tests/support/x_driver.sh, whose x_ functions drive the windows)
# and the launcher of the Windows build's programs under Debian's Wine (64-bit), in a prefix of
# its own.
#
#   source tests/windows/wine_lib.sh
#   win_start_xvfb
#   win_make_prefix                         # once per run: a Wine prefix in the kit's folder
#   win_launch wine_probe.exe --glyph-png "$(win_path "$X_TMP/g.png")"
#   win_launch --stdin answers.txt --env GFX_SEED=7 regression.exe
#   x_interruptible win_launch win_facts.exe ctrl-c; ...; x_signal INT   # as Ctrl+C in a terminal
#   win=$(x_wait_window "PROBA WINE"); x_mouse_move "$win" 120 80; x_click 1; x_key Escape
#   x_wait_exit; x_expect_eq "$X_EXIT" 42 "exit code"
#   win_run [--stdin FILE] [--env VAR=VALUE]... PROGRAM.exe ARGS...   # to its end, no window
#   win_launch --explorer PROGRAM.exe ...   # as a double click starts it: see win_launch
#
# One Xvfb and one prefix for many scripts (ctest's wine_session fixture, wine_session.sh): with
# WIN_SESSION set to the folder that `win_session_start` made, win_start_xvfb and win_make_prefix
# take that session's display and prefix instead of making their own, and leave them running at
# the end. Such scripts run one at a time, and leave the prefix's settings as they found them.
#
# Programs are found in $WIN_BIN_DIR (default build/windows/bin) unless given with a path.
# Without a window manager (as here) Wine's X window of a top-level window is its client area:
# the frame and the caption bar are left to a window manager there is none of.
#
# Exit codes: Wine hands a program's exit code to Unix modulo 256, except that a non-zero code
# whose low byte is 0 (256, 512 ...) becomes 1, never 0. SIGINT reaches a console program as
# Ctrl+C; SIGTERM and SIGHUP end the process at once (the shell then reports 128 + N) without
# telling the program.
#
# Needs: wine, wine64 (Debian's Wine 8), and what the X driver needs.

# shellcheck source-path=SCRIPTDIR source=../support/x_driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/x_driver.sh"
X_KIT=wine
X_WAIT=60  # a program under Wine starts and ends more slowly

WIN_BIN_DIR=${WIN_BIN_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/windows/bin}
WIN_LOADER=/usr/lib/wine/wine64  # not /usr/bin/wine: that script warns on every start that wine32 is missing
WIN_PREFIX_READY=""
WIN_OWN_PREFIX=""   # the prefix is this script's own: its server ends with the script
WIN_STARTED_EXES=()  # the file names of the programs started, for the cleanup of a session
WIN_PREFIX_SECONDS=""  # how long win_make_prefix took

win_cleanup() {
    # A program of a shared session that outlived its test (a message box left open, a window
    # that would not close): ended by name, with nothing else of the prefix.
    if [[ -n ${WIN_SESSION:-} && -n $WIN_PREFIX_READY && -z $WIN_OWN_PREFIX ]]; then
        local exe
        for exe in "${WIN_STARTED_EXES[@]}"; do
            timeout 10 "$WIN_LOADER" taskkill /f /im "$exe" >/dev/null 2>&1 || true
        done
    fi
    # Ends this prefix's server and every Windows process still running in it (services
    # started by wineboot, a program that outlived its test); other prefixes are not touched.
    if [[ -n $WIN_OWN_PREFIX ]]; then timeout 20 wineserver -k 2>/dev/null || true; fi
}
x_at_exit win_cleanup

for tool in "$WIN_LOADER" wineserver; do
    command -v "$tool" >/dev/null || x_fail "$tool is missing; install wine and wine64"
done

# The session's display, or a private X server.
win_start_xvfb() {
    if [[ -n ${WIN_SESSION:-} ]]; then
        [[ -f $WIN_SESSION/ready ]] || x_fail "no Wine session in $WIN_SESSION (run wine_session.sh start)"
        DISPLAY=$(cat "$WIN_SESSION/display")
        export DISPLAY
    else
        x_start_xvfb
    fi
}

# Makes a fresh 64-bit Wine prefix in FOLDER and keeps its server running until the kit (or the
# session) ends, so that each program starts in a fraction of a second (a server that starts anew
# boots the prefix's services first). Nothing leaves the folder: HOME is moved into it (Wine
# links the user's folders and writes menu entries there), the menu builder is switched off,
# and the Mono and Gecko installers are never offered. LC_ALL fixes the code page Wine derives
# from the locale (1252 for C.UTF-8).
win_prefix_environment() {  # FOLDER
    export WINEPREFIX=$1/prefix HOME=$1/home WINEARCH=win64 LC_ALL=C.UTF-8
    export WINELOADER=$WIN_LOADER WINEDEBUG=${WIN_WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}
win_boot_prefix() {  # FOLDER
    win_prefix_environment "$1"
    mkdir -p "$HOME"
    timeout 180 "$WIN_LOADER" wineboot.exe --init </dev/null >"$1/wineboot.log" 2>&1 ||
        { cat "$1/wineboot.log" >&2; x_fail "wineboot --init failed or took more than 180 s"; }
    # wineboot returns before the prefix is written out: wait until its processes are done.
    timeout 120 wineserver -w || x_fail "Wine's first boot did not end within 120 s"
    [[ -f $WINEPREFIX/system.reg ]] || x_fail "wineboot made no registry in $WINEPREFIX"
    setsid wineserver -p </dev/null >/dev/null 2>&1 || x_fail "cannot start a persistent wineserver"
    # The services a server boots on its first client, started now rather than with the first
    # program under test.
    timeout 60 "$WIN_LOADER" cmd.exe /c exit </dev/null >>"$1/wineboot.log" 2>&1 ||
        x_fail "a first program in the new prefix failed"
}
win_make_prefix() {
    if [[ -n ${WIN_SESSION:-} ]]; then
        [[ -f $WIN_SESSION/ready ]] || x_fail "no Wine session in $WIN_SESSION (run wine_session.sh start)"
        win_prefix_environment "$WIN_SESSION"
        WIN_PREFIX_READY=1
        return 0
    fi
    local started=$EPOCHREALTIME
    WIN_OWN_PREFIX=1
    WIN_PREFIX_READY=1
    win_boot_prefix "$X_TMP"
    WIN_PREFIX_SECONDS=$(x_seconds_since "$started")
    x_note "prefix made in $WIN_PREFIX_SECONDS s ($("$WIN_LOADER" --version))"
}

# The Windows name of a Unix path (drive Z: is the Unix root in a new prefix).
win_path() {  # UNIX_PATH
    local p
    p=$(realpath -m "$1")
    printf 'Z:%s' "${p//\//\\}"
}

# The program's file: a name in $WIN_BIN_DIR, or a path.
win_program() {  # NAME_OR_PATH
    local bin=$1
    [[ $bin == */* ]] || bin=$WIN_BIN_DIR/$bin
    [[ -f $bin ]] || x_fail "$bin is not built (cmake --preset windows && cmake --build --preset windows)"
    printf '%s' "$bin"
}

# Starts a program in the background with its arguments; its stdin is FILE when given, else
# empty; --env adds a variable to its environment (Wine passes the Unix environment on).
# --explorer starts it through Wine's `start /wait`, as Explorer does: a console program gets a
# console window of its own (a conhost window captioned with its path) and writes there, a
# window program gets no standard handles; X_PID is then start's, which ends with the
# program's exit code.
win_launch() {  # [--stdin FILE] [--env VAR=VALUE]... [--explorer] PROGRAM ARGS...
    [[ -n $WIN_PREFIX_READY ]] || x_fail "win_make_prefix first"
    local stdin=/dev/null env=() start=()
    while (($# > 0)); do
        case $1 in
            --stdin) stdin=$2; shift 2 ;;
            --env) env+=("$2"); shift 2 ;;
            --explorer) start=(start /wait /unix); shift ;;
            *) break ;;
        esac
    done
    local bin name
    bin=$(win_program "$1")
    shift
    name=$(basename "$bin")
    WIN_STARTED_EXES+=("$name")
    x_start "$name" "$stdin" env "${env[@]}" "$WIN_LOADER" "${start[@]}" "$bin" "$@"
}

# Runs a program to its end (at most TIMEOUT_S, default 30 s), for those without a window;
# X_EXIT is its exit code, X_OUT and X_ERR hold its output.
win_run() {  # [--timeout S] [--stdin FILE] [--env VAR=VALUE]... PROGRAM ARGS...
    local limit=30
    if [[ ${1:-} == --timeout ]]; then limit=$2; shift 2; fi
    win_launch "$@"
    x_wait_exit "$limit"
}

# The shared session of wine_session.sh: Xvfb and a prefix with its server, started detached so
# that they outlive the script, their process ids and the display in DIR.
win_session_start() {  # DIR [WIDTHxHEIGHT]
    local dir=$1
    rm -rf "$dir"
    x_launch_xvfb "$dir" "${2:-2048x1536}" 24 detached
    echo "$X_XVFB_PID" >"$dir/xvfb.pid"
    X_XVFB_PID=""  # the session's, not the script's: it stays
    echo "$DISPLAY" >"$dir/display"
    local started=$EPOCHREALTIME
    win_boot_prefix "$dir"
    touch "$dir/ready"
    x_note "session in $dir: display $DISPLAY, prefix made in $(x_seconds_since "$started") s ($("$WIN_LOADER" --version))"
}

win_session_stop() {  # DIR
    local dir=$1
    [[ -d $dir ]] || return 0
    win_prefix_environment "$dir"
    if [[ -f $dir/ready ]]; then timeout 20 wineserver -k 2>/dev/null || true; fi
    if [[ -f $dir/xvfb.pid ]]; then kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true; fi
    rm -rf "$dir"
}

# A helper of the Windows build (tests/windows/win_tool.cpp): prints what it found.
win_tool() {  # ARGS...
    local code=0
    "$WIN_LOADER" "$(win_program win_tool.exe)" "$@" </dev/null 2>/dev/null | tr -d '\r' || code=$?
    return $code
}
