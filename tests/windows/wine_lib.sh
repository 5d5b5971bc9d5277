# shellcheck shell=bash disable=SC2034  # the WIN_ variables are read by the scripts that source this
# Wine test kit: sourced by the scripts that run the Windows build's programs under Debian's
# Wine (64-bit) on a private Xvfb and drive them with xdotool, as tests/e2e/lib.sh does for the
# Linux build. Every wait has a timeout, so no test can hang; the first failed check ends the
# script with exit code 1 and shows what the program printed.
#
#   source tests/windows/wine_lib.sh
#   win_start_xvfb
#   win_make_prefix                         # once per run: a Wine prefix in the kit's folder
#   win_launch wine_probe.exe --glyph-png "$(win_path "$WIN_TMP/g.png")"
#   win_launch --stdin answers.txt --env GFX_SEED=7 regression.exe
#   win_launch_interruptible win_facts.exe ctrl-c; ...; win_signal INT   # as Ctrl+C in a terminal
#   win_wait_window "PROBA WINE"            # sets WIN_WID, focuses it
#   win_expect_size 800 600
#   win_mouse_move 120 80; win_click 1; win_key Escape
#   win_screenshot_when shot.png 0 0 "0 0 168"; win_count_colour shot.png 0 0 800 600 "0 0 0"
#   win_wait_exit; win_expect_eq "$WIN_EXIT" 42 "exit code"
#   win_run [--stdin FILE] [--env VAR=VALUE]... PROGRAM.exe ARGS...   # to its end, no window
#   win_launch --explorer PROGRAM.exe ...   # as a double click starts it: see win_launch
#
# One Xvfb and one prefix for many scripts (ctest's wine_session fixture, wine_session.sh): with
# WIN_SESSION set to the folder that `win_session_start` made, win_start_xvfb and win_make_prefix
# take that session's display and prefix instead of making their own, and leave them running at
# the end. Such scripts run one at a time, and leave the prefix's settings as they found them.
#
# Programs are found in $WIN_BIN_DIR (default build/windows/bin) unless given with a path.
# Coordinates are relative to the window's client area; colours are "R G B" in 0 ... 255.
# Without a window manager (as here) Wine's X window of a top-level window is its client area:
# the frame and the caption bar are left to a window manager there is none of.
#
# Exit codes: Wine hands a program's exit code to Unix modulo 256, except that a non-zero code
# whose low byte is 0 (256, 512 ...) becomes 1, never 0. SIGINT reaches a console program as
# Ctrl+C; SIGTERM and SIGHUP end the process at once (the shell then reports 128 + N) without
# telling the program.
#
# Needs: wine, wine64 (Debian's Wine 8), Xvfb, xdotool, xwininfo (x11-utils), ImageMagick.

set -euo pipefail

WIN_TMP=$(mktemp -d "${TMPDIR:-/tmp}/wine.XXXXXX")
WIN_BIN_DIR=${WIN_BIN_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/windows/bin}
WIN_LOADER=/usr/lib/wine/wine64  # not /usr/bin/wine: that script warns on every start that wine32 is missing
WIN_XVFB_PID=""
WIN_PREFIX_READY=""
WIN_OWN_PREFIX=""   # the prefix is this script's own: its server ends with the script
WIN_STARTED_EXES=()  # the file names of the programs started, for the cleanup of a session
WIN_PID=""       # the program under test (Wine's loader becomes the Windows process)
WIN_NAME=""
WIN_OUT=""       # its standard output and error, as files
WIN_ERR=""
WIN_WID=""       # its window's X id
WIN_X=0          # the client area's position on the screen
WIN_Y=0
WIN_MARK=0       # win_wait_output looks at the program's output after this many lines
WIN_EXIT=""      # the program's exit code, set by win_wait_exit and win_run
WIN_STARTED=""   # when the program was started ($EPOCHREALTIME)
WIN_LAUNCHER=()  # what win_launch starts the loader through
WIN_PREFIX_SECONDS=""  # how long win_make_prefix took
WIN_WINDOW_SECONDS=""  # from the start of the program to its window, set by win_wait_window

win_cleanup() {
    if [[ -n $WIN_PID ]] && kill -0 "$WIN_PID" 2>/dev/null; then kill -9 "$WIN_PID" 2>/dev/null || true; fi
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
    if [[ -n $WIN_XVFB_PID ]]; then kill "$WIN_XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$WIN_TMP"
}
trap win_cleanup EXIT

win_note() { echo "wine: $*" >&2; }

win_fail() {
    echo "FAIL: $*" >&2
    if [[ -n $WIN_OUT && -s $WIN_OUT ]]; then echo "--- $WIN_NAME stdout (last lines)" >&2; tail -n 20 "$WIN_OUT" >&2; fi
    if [[ -n $WIN_ERR && -s $WIN_ERR ]]; then echo "--- $WIN_NAME stderr" >&2; tail -n 40 "$WIN_ERR" >&2; fi
    exit 1
}

for tool in "$WIN_LOADER" wineserver Xvfb xdotool xwininfo import convert; do
    command -v "$tool" >/dev/null || win_fail "$tool is missing; install wine, wine64, xvfb, xdotool, x11-utils and imagemagick"
done

win_expect_eq() {  # ACTUAL EXPECTED WHAT
    [[ $1 == "$2" ]] || win_fail "$3: got '$1', expected '$2'"
}

# Seconds since START ($EPOCHREALTIME), to a tenth.
win_seconds_since() {  # START
    awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'
}

# xdotool with a time limit: it can block on a server that stopped answering.
win_x() { timeout 10 xdotool "$@" || win_fail "xdotool $* failed"; }

# Starts a private X server on a free display (the server picks it) and exports DISPLAY.
# shellcheck disable=SC2120  # the size is optional
win_start_xvfb() {  # [WIDTHxHEIGHT] (default 1024x768)
    if [[ -n ${WIN_SESSION:-} ]]; then
        [[ -f $WIN_SESSION/ready ]] || win_fail "no Wine session in $WIN_SESSION (run wine_session.sh start)"
        DISPLAY=$(cat "$WIN_SESSION/display")
        export DISPLAY
        return 0
    fi
    local file=$WIN_TMP/display
    rm -f "$file"
    # -noreset: the server must not restart when its last client leaves (Wine's programs come
    # and go, and its services hold their own connections).
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset 3>"$file" 2>"$WIN_TMP/xvfb.log" &
    WIN_XVFB_PID=$!
    local i
    for ((i = 0; i < 100; i++)); do
        if grep -q '^[0-9]' "$file" 2>/dev/null; then
            DISPLAY=":$(head -n 1 "$file")"
            export DISPLAY
            return 0
        fi
        kill -0 "$WIN_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$WIN_TMP/xvfb.log" >&2
    win_fail "Xvfb did not start"
}

# Makes a fresh 64-bit Wine prefix in the kit's folder and keeps its server running until the
# kit ends, so that each program starts in a fraction of a second (a server that starts anew
# boots the prefix's services first). Nothing leaves the folder: HOME is moved into it (Wine
# links the user's folders and writes menu entries there), the menu builder is switched off,
# and the Mono and Gecko installers are never offered. LC_ALL fixes the code page Wine derives
# from the locale (1252 for C.UTF-8).
win_prefix_environment() {  # FOLDER
    export WINEPREFIX=$1/prefix HOME=$1/home WINEARCH=win64 LC_ALL=C.UTF-8
    export WINELOADER=$WIN_LOADER WINEDEBUG=${WIN_WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}
win_make_prefix() {
    if [[ -n ${WIN_SESSION:-} ]]; then
        [[ -f $WIN_SESSION/ready ]] || win_fail "no Wine session in $WIN_SESSION (run wine_session.sh start)"
        win_prefix_environment "$WIN_SESSION"
        WIN_PREFIX_READY=1
        return 0
    fi
    win_prefix_environment "$WIN_TMP"
    mkdir -p "$HOME"
    WIN_OWN_PREFIX=1
    local started=$EPOCHREALTIME
    WIN_PREFIX_READY=1
    timeout 180 "$WIN_LOADER" wineboot.exe --init >"$WIN_TMP/wineboot.log" 2>&1 ||
        { cat "$WIN_TMP/wineboot.log" >&2; win_fail "wineboot --init failed or took more than 180 s"; }
    # wineboot returns before the prefix is written out: wait until its processes are done.
    timeout 120 wineserver -w || win_fail "Wine's first boot did not end within 120 s"
    [[ -f $WINEPREFIX/system.reg ]] || win_fail "wineboot made no registry in $WINEPREFIX"
    timeout 20 wineserver -p || win_fail "cannot start a persistent wineserver"
    # The services a server boots on its first client, started now rather than with the first
    # program under test.
    timeout 60 "$WIN_LOADER" cmd.exe /c exit >>"$WIN_TMP/wineboot.log" 2>&1 ||
        win_fail "a first program in the new prefix failed"
    WIN_PREFIX_SECONDS=$(win_seconds_since "$started")
    win_note "prefix made in $WIN_PREFIX_SECONDS s ($("$WIN_LOADER" --version))"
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
    [[ -f $bin ]] || win_fail "$bin is not built (cmake --preset windows && cmake --build --preset windows)"
    printf '%s' "$bin"
}

# Starts a program in the background with its arguments; its stdin is FILE when given, else
# empty; --env adds a variable to its environment (Wine passes the Unix environment on).
# --explorer starts it through Wine's `start /wait`, as Explorer does: a console program gets a
# console window of its own (a conhost window captioned with its path) and writes there, a
# window program gets no standard handles; WIN_PID is then start's, which ends with the
# program's exit code.
win_launch() {  # [--stdin FILE] [--env VAR=VALUE]... [--explorer] PROGRAM ARGS...
    [[ -n $WIN_PREFIX_READY ]] || win_fail "win_make_prefix first"
    local stdin=/dev/null env=() start=()
    while (($# > 0)); do
        case $1 in
            --stdin) stdin=$2; shift 2 ;;
            --env) env+=("$2"); shift 2 ;;
            --explorer) start=(start /wait /unix); shift ;;
            *) break ;;
        esac
    done
    local bin
    bin=$(win_program "$1")
    shift
    WIN_NAME=$(basename "$bin")
    WIN_STARTED_EXES+=("$WIN_NAME")
    WIN_OUT=$WIN_TMP/$WIN_NAME.out
    WIN_ERR=$WIN_TMP/$WIN_NAME.err
    # Emptied here, not only by the background job's redirections: a wait that starts at once
    # must not read what an earlier run of the same program left in them.
    : >"$WIN_OUT"
    : >"$WIN_ERR"
    WIN_STARTED=$EPOCHREALTIME
    env "${env[@]}" "${WIN_LAUNCHER[@]}" "$WIN_LOADER" "${start[@]}" "$bin" "$@" <"$stdin" >"$WIN_OUT" 2>"$WIN_ERR" &
    WIN_PID=$!
    WIN_MARK=0
}

# As win_launch, with SIGINT and SIGQUIT at their default action as for a program started in a
# terminal, so that win_signal INT acts as Ctrl+C.
win_launch_interruptible() {  # as win_launch
    # shellcheck disable=SC2054  # INT,QUIT is one argument
    WIN_LAUNCHER=(env --default-signal=INT,QUIT)
    win_launch "$@"
    WIN_LAUNCHER=()
}

# Runs a program to its end (at most TIMEOUT_S, default 30 s), for those without a window;
# WIN_EXIT is its exit code, WIN_OUT and WIN_ERR hold its output.
win_run() {  # [--timeout S] [--stdin FILE] [--env VAR=VALUE]... PROGRAM ARGS...
    local limit=30
    if [[ ${1:-} == --timeout ]]; then limit=$2; shift 2; fi
    win_launch "$@"
    win_wait_exit "$limit"
}

win_signal() {  # SIGNAL
    kill -s "$1" "$WIN_PID" || win_fail "cannot send SIG$1 to $WIN_NAME"
}

# The regular expression xdotool matches a caption with: CAPTION exactly.
win_caption_pattern() {  # CAPTION
    # shellcheck disable=SC2016  # the $ is a character to escape, not an expansion
    printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$(){}+?|]/\\&/g')"
}

# Waits for the window whose caption is exactly CAPTION, gives it the keyboard focus and
# records its id and position; WIN_WINDOW_SECONDS is the time from the program's start.
win_wait_window() {  # CAPTION [TIMEOUT_S]
    local ids="" deadline=$((SECONDS + ${2:-30}))
    # Searched again after an error too: a window of the program before may vanish mid-search.
    until ids=$(timeout 10 xdotool search --onlyvisible --name "$(win_caption_pattern "$1")" 2>/dev/null) &&
        [[ -n $ids ]]; do
        ((SECONDS < deadline)) || win_fail "no window '$1' within ${2:-30} s"
        kill -0 "$WIN_PID" 2>/dev/null || win_fail "$WIN_NAME ended before its window '$1' showed"
        sleep 0.1
    done
    WIN_WINDOW_SECONDS=$(win_seconds_since "$WIN_STARTED")
    WIN_WID=$(head -n 1 <<<"$ids")
    local info
    info=$(xwininfo -id "$WIN_WID") || win_fail "xwininfo -id $WIN_WID failed"
    WIN_X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    WIN_Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    win_x windowfocus --sync "$WIN_WID"
}

# The client area's size as "W H".
win_window_size() {
    xwininfo -id "$WIN_WID" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w, h}'
}

win_expect_size() {  # W H
    win_expect_eq "$(win_window_size)" "$1 $2" "client area of window $WIN_WID"
}

# Pointer and buttons, relative to the client area. Buttons: 1 left, 2 middle, 3 right.
win_mouse_move() {  # X Y
    local x=$((WIN_X + $1)) y=$((WIN_Y + $2))
    # --sync waits for the pointer to move, so it would wait forever for a move to where it is.
    if [[ "$(timeout 10 xdotool getmouselocation 2>/dev/null | awk '{print $1, $2}')" == "x:$x y:$y" ]]; then
        return 0
    fi
    win_x mousemove --sync -- "$x" "$y"
}
win_button_down() { win_x mousedown "$1"; }
win_button_up() { win_x mouseup "$1"; }
win_click() { win_x click "$1"; }

# Keys by X keysym name: a, Return, Escape, F1, alt+d, ctrl+c ...
win_key() { win_x key --delay 40 "$@"; }

# The program's output, read in order: win_wait_output waits for the next line (a whole-line
# extended regular expression) after the previous match and moves past it; win_mark skips
# everything printed so far. Wine's console writes "\r\n" only where the program does.
win_mark() { WIN_MARK=$(wc -l <"$WIN_OUT"); }
win_wait_output() {  # LINE_REGEX [TIMEOUT_S]
    local deadline=$((SECONDS + ${2:-15})) at
    until at=$(awk -v m="$WIN_MARK" -v re="^($1)\r?\$" \
        'NR > m && $0 ~ re { print NR; f = 1; exit } END { exit !f }' "$WIN_OUT"); do
        ((SECONDS < deadline)) || win_fail "no output line '$1' within ${2:-15} s"
        kill -0 "$WIN_PID" 2>/dev/null || win_fail "$WIN_NAME ended before printing '$1'"
        sleep 0.05
    done
    WIN_MARK=$at
}

# A picture of the window's client area as PNG.
win_screenshot() {  # FILE
    timeout 20 import -window "$WIN_WID" "$1" || win_fail "cannot take a screenshot of $WIN_WID"
}

# Takes screenshots until the pixel (X, Y) has the colour "R G B": the way to wait until a
# program has shown what it drew.
win_screenshot_when() {  # FILE X Y "R G B" [TIMEOUT_S]
    local deadline=$((SECONDS + ${5:-15}))
    until win_screenshot "$1" && [[ $(win_pixel "$1" "$2" "$3") == "$4" ]]; do
        ((SECONDS < deadline)) || win_fail "pixel ($2, $3) is $(win_pixel "$1" "$2" "$3"), not $4, after ${5:-15} s"
        sleep 0.1
    done
}

# "R G B" of one pixel of a picture.
win_pixel() {  # FILE X Y
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 rgb:- | od -An -tu1 | xargs
}

# How many pixels of a rectangle have exactly the colour "R G B".
win_count_colour() {  # FILE X Y W H "R G B"
    convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk -v c="$6" '{ if ($1 " " $2 " " $3 == c) n++ } END { print n + 0 }'
}

win_expect_pixel() {  # FILE X Y "R G B"
    win_expect_eq "$(win_pixel "$1" "$2" "$3")" "$4" "pixel ($2, $3)"
}

# Ends the program at once (SIGKILL), quietly.
win_kill() {
    [[ -n $WIN_PID ]] || return 0
    kill -9 "$WIN_PID" 2>/dev/null || true
    wait "$WIN_PID" 2>/dev/null || true
    WIN_PID=""
}

# Waits for the program to end; sets WIN_EXIT to its exit code. After the timeout the
# program is killed and the test fails.
win_wait_exit() {  # [TIMEOUT_S]
    local deadline=$((SECONDS + ${1:-15}))
    while kill -0 "$WIN_PID" 2>/dev/null; do
        if ((SECONDS >= deadline)); then
            win_kill
            win_fail "$WIN_NAME did not end within ${1:-15} s"
        fi
        sleep 0.05
    done
    WIN_EXIT=0
    wait "$WIN_PID" || WIN_EXIT=$?
    WIN_PID=""
}

# The shared session of wine_session.sh: Xvfb and a prefix with its server, started detached so
# that they outlive the script, their process ids and the display in DIR.
win_session_start() {  # DIR [WIDTHxHEIGHT]
    local dir=$1
    rm -rf "$dir"
    mkdir -p "$dir/home"
    setsid Xvfb -displayfd 3 -screen 0 "${2:-2048x1536}x24" -nolisten tcp -noreset \
        3>"$dir/display.fd" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    local i
    for ((i = 0; i < 100; i++)); do
        grep -q '^[0-9]' "$dir/display.fd" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^[0-9]' "$dir/display.fd" 2>/dev/null || { cat "$dir/xvfb.log" >&2; win_fail "Xvfb did not start"; }
    echo ":$(head -n 1 "$dir/display.fd")" >"$dir/display"
    DISPLAY=$(cat "$dir/display")
    export DISPLAY
    win_prefix_environment "$dir"
    local started=$EPOCHREALTIME
    timeout 180 "$WIN_LOADER" wineboot.exe --init </dev/null >"$dir/wineboot.log" 2>&1 ||
        { cat "$dir/wineboot.log" >&2; win_fail "wineboot --init failed or took more than 180 s"; }
    timeout 120 wineserver -w || win_fail "Wine's first boot did not end within 120 s"
    [[ -f $WINEPREFIX/system.reg ]] || win_fail "wineboot made no registry in $WINEPREFIX"
    setsid wineserver -p </dev/null >/dev/null 2>&1 || win_fail "cannot start a persistent wineserver"
    timeout 60 "$WIN_LOADER" cmd.exe /c exit </dev/null >>"$dir/wineboot.log" 2>&1 ||
        win_fail "a first program in the new prefix failed"
    touch "$dir/ready"
    win_note "session in $dir: display $DISPLAY, prefix made in $(win_seconds_since "$started") s ($("$WIN_LOADER" --version))"
}

win_session_stop() {  # DIR
    local dir=$1
    [[ -d $dir ]] || return 0
    win_prefix_environment "$dir"
    if [[ -f $dir/ready ]]; then timeout 20 wineserver -k 2>/dev/null || true; fi
    if [[ -f $dir/xvfb.pid ]]; then kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true; fi
    rm -rf "$dir"
}

# The table of the programs (the build's programs.tsv, DEMO_PROGRAMS): WIN_PROGRAMS in its order,
# and per name WIN_CAPTION, WIN_ENDS (the table's end keys: X key names, "any"), WIN_LOOP (frame,
# button, pass), WIN_CONSOLE (1: asks on the console first), WIN_TEXT (1: writes text).
WIN_PROGRAMS=()
declare -A WIN_CAPTION=() WIN_ENDS=() WIN_LOOP=() WIN_CONSOLE=() WIN_TEXT=()
win_read_programs() {  # PROGRAMS_TSV
    [[ -r $1 ]] || win_fail "cannot read the table of the programs '$1' (DEMO_PROGRAMS)"
    local name dir caption ends console text loop rest
    while IFS=$'\t' read -r name dir caption ends console text loop rest; do
        [[ $name == name ]] && continue
        WIN_PROGRAMS+=("$name")
        WIN_CAPTION[$name]=$caption
        WIN_ENDS[$name]=$ends
        WIN_LOOP[$name]=$loop
        WIN_CONSOLE[$name]=$console
        WIN_TEXT[$name]=$text
    done <"$1"
    ((${#WIN_PROGRAMS[@]} > 0)) || win_fail "no programs in $1"
}

# Waits until FILE has a line matching the extended regular expression (a recording, a report).
win_wait_line() {  # FILE REGEX [TIMEOUT_S]
    local deadline=$((SECONDS + ${3:-15}))
    until grep -qE "$2" "$1" 2>/dev/null; do
        ((SECONDS < deadline)) || win_fail "no line '$2' in $1 within ${3:-15} s"
        sleep 0.05
    done
}

# Takes screenshots until the window shows something other than black.
win_wait_drawn() {  # FILE
    local deadline=$((SECONDS + 30))
    until win_screenshot "$1" && [[ $(convert "$1" -format '%[fx:maxima>0]' info:) == 1 ]]; do
        ((SECONDS < deadline)) || win_fail "$WIN_NAME drew nothing in 30 s"
        sleep 0.2
    done
}

# The number of pixels in which two pictures of one size differ.
win_pixels_differing() {  # A B
    compare -metric AE "$1" "$2" null: 2>&1 || true
}

# A helper of the Windows build (tests/windows/win_tool.cpp): prints what it found.
win_tool() {  # ARGS...
    local code=0
    env "${WIN_LAUNCHER[@]}" "$WIN_LOADER" "$(win_program win_tool.exe)" "$@" </dev/null 2>/dev/null | tr -d '\r' || code=$?
    return $code
}
