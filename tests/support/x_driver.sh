# shellcheck shell=bash disable=SC2034  # the X_ variables are read by the kits and the tests
# The one X driver of the window tests: a private Xvfb, the program under test in the
# background, its windows driven with xdotool and looked at in screenshots. The kits source it
# and add only how their programs start: tests/e2e/lib.sh (the Linux build) and
# tests/windows/wine_lib.sh (the Windows build, under Wine). Every wait has a time limit, so no
# test can hang; the first failed check ends the script with exit code 1 and shows what the
# program printed.
#
#   x_start_xvfb                          # or: x_start_xvfb 1800x1300 [DEPTH]
#   e2e_launch bezier_curve               # a kit's launcher, which calls x_start
#   x_interruptible e2e_launch bezier_curve; ...; x_signal INT   # as Ctrl+C in a terminal
#   win=$(x_wait_window "CURBA BEZIER")   # the window's X id; it has the keyboard focus
#   x_expect_size "$win" 800 600
#   x_mouse_move "$win" 120 80; x_button_down 1; ...; x_key Escape
#   x_screenshot_when "$win" shot.png 10 10 "252 252 252"; x_count_colour shot.png 0 0 800 600 "0 0 0"
#   x_wait_output "key 27"; x_wait_exit; x_expect_eq "$X_EXIT" 0 "exit code"
#
# Positions are relative to the window's client area (without a window manager, as here, the X
# window of a top-level window is its client area); colours are "R G B" in 0 ... 255. Keys go to
# the window with the keyboard focus. X_WAIT is how long a wait lasts unless told (a kit may
# set it); X_TMP is the script's folder, removed at its end with the server and the program.
# Needs: Xvfb, xdotool, xwininfo (x11-utils), ImageMagick (import, convert, compare).

# Sourced once, even by a test that uses both kits.
if declare -F x_fail >/dev/null; then return 0; fi
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=program_table.sh
source "$(dirname "${BASH_SOURCE[0]}")/program_table.sh"

X_TMP=$(mktemp -d "${TMPDIR:-/tmp}/x_test.XXXXXX")
# Generous: a wait ends as soon as what it waits for shows, so only a failure pays it in full,
# and a machine busy with other work or a sanitizer build takes many times the usual time.
X_WAIT=30
X_KIT=x         # the word before x_note's lines
X_XVFB_PID=""
X_PID=""        # the program under test
X_NAME=""
X_OUT=""        # its standard output and error, as files
X_ERR=""
X_STARTED=""    # when it was started ($EPOCHREALTIME)
X_MARK=0        # x_wait_output looks at the program's output after this many lines
X_EXIT=""       # its exit code, set by x_wait_exit
X_LAUNCHER=()   # what x_start starts the program through
X_AT_EXIT=()    # functions the end of the script calls, the last added first

x_cleanup() {
    x_kill
    local f
    for f in "${X_AT_EXIT[@]}"; do "$f" || true; done
    x_stop_xvfb
    rm -rf "$X_TMP"
}
trap x_cleanup EXIT

# Has the end of the script call FUNCTION (before the server ends and X_TMP goes).
x_at_exit() {  # FUNCTION
    X_AT_EXIT=("$1" "${X_AT_EXIT[@]}")
}

x_note() { echo "$X_KIT: $*" >&2; }

x_fail() {
    echo "FAIL: $*" >&2
    if [[ -n $X_OUT && -s $X_OUT ]]; then echo "--- $X_NAME stdout (last lines)" >&2; tail -n 20 "$X_OUT" >&2; fi
    if [[ -n $X_ERR && -s $X_ERR ]]; then echo "--- $X_NAME stderr" >&2; tail -n 40 "$X_ERR" >&2; fi
    exit 1
}

for tool in Xvfb xdotool xwininfo import convert compare; do
    command -v "$tool" >/dev/null || x_fail "$tool is missing; install xvfb, xdotool, x11-utils and imagemagick"
done

x_expect_eq() {  # ACTUAL EXPECTED WHAT
    [[ $1 == "$2" ]] || x_fail "$3: got '$1', expected '$2'"
}

# Seconds since START ($EPOCHREALTIME), to a tenth.
x_seconds_since() {  # START
    awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'
}

# xdotool with a time limit: it can block on a server that stopped answering.
x_xdotool() { timeout 10 xdotool "$@" || x_fail "xdotool $* failed"; }

# --- The X server.

# Starts an X server on a free display (the server picks it), its display number and log in
# FOLDER; sets X_XVFB_PID and exports DISPLAY. With "detached" the server is in a session of its
# own and outlives the script.
x_launch_xvfb() {  # FOLDER WIDTHxHEIGHT DEPTH [detached]
    local file=$1/display.fd
    local -a run=()
    [[ ${4:-} == detached ]] && run=(setsid)
    mkdir -p "$1"
    # The file may still hold the number of a server started before (and since ended): the loop
    # below must not read it before the new server's redirection has emptied it.
    rm -f "$file"
    # -noreset: without it the server starts afresh whenever its last client leaves, and refuses
    # connections meanwhile, which a test that starts one program after another runs into.
    "${run[@]}" Xvfb -displayfd 3 -screen 0 "$2x$3" -nolisten tcp -noreset \
        3>"$file" </dev/null >/dev/null 2>"$1/xvfb.log" &
    X_XVFB_PID=$!
    local i
    for ((i = 0; i < 100; i++)); do
        if grep -q '^[0-9]' "$file" 2>/dev/null; then
            DISPLAY=":$(head -n 1 "$file")"
            export DISPLAY
            return 0
        fi
        kill -0 "$X_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$1/xvfb.log" >&2
    x_fail "Xvfb did not start"
}

# A private X server for this script, ended with it.
x_start_xvfb() {  # [WIDTHxHEIGHT] [DEPTH] (default 1024x768, 24 bits a pixel)
    x_launch_xvfb "$X_TMP/xvfb" "${1:-1024x768}" "${2:-24}"
}

# Ends the script's X server: SIGTERM, or KILL as if it had crashed.
# shellcheck disable=SC2120  # the signal is optional
x_stop_xvfb() {  # [SIGNAL]
    [[ -n $X_XVFB_PID ]] || return 0
    kill -s "${1:-TERM}" "$X_XVFB_PID" 2>/dev/null || true
    wait "$X_XVFB_PID" 2>/dev/null || true
    X_XVFB_PID=""
}

# --- The program under test.

# Starts COMMAND in the background as the program under test, called NAME, its standard input
# from STDIN_FILE; its output goes to X_OUT and X_ERR (in X_TMP, NAME.out and NAME.err).
x_start() {  # NAME STDIN_FILE COMMAND ARGS...
    X_NAME=$1
    X_OUT=$X_TMP/$1.out
    X_ERR=$X_TMP/$1.err
    # Emptied here, not only by the background job's redirections: a wait that starts at once
    # must not read what an earlier run of the same program left in them.
    : >"$X_OUT"
    : >"$X_ERR"
    X_STARTED=$EPOCHREALTIME
    "${X_LAUNCHER[@]}" "${@:3}" <"$2" >"$X_OUT" 2>"$X_ERR" &
    X_PID=$!
    X_MARK=0
}

# Runs a kit's launcher so that the program starts with SIGINT and SIGQUIT at their default
# action, as from a terminal (a script's background job ignores them): x_signal INT is Ctrl+C.
x_interruptible() {  # LAUNCHER ARGS...
    # shellcheck disable=SC2054  # INT,QUIT is one argument
    X_LAUNCHER=(env --default-signal=INT,QUIT)
    "$@"
    X_LAUNCHER=()
}

x_signal() {  # SIGNAL (INT, TERM, HUP ...)
    kill -s "$1" "$X_PID" || x_fail "cannot send SIG$1 to $X_NAME"
}

# Ends the program at once (SIGKILL), quietly.
x_kill() {
    [[ -n $X_PID ]] || return 0
    kill -9 "$X_PID" 2>/dev/null || true
    wait "$X_PID" 2>/dev/null || true
    X_PID=""
}

# Waits for the program to end; sets X_EXIT to its exit code. After the time limit the program
# is killed and the test fails.
x_wait_exit() {  # [TIMEOUT_S]
    local limit=${1:-$X_WAIT}
    local deadline=$((SECONDS + limit))
    while kill -0 "$X_PID" 2>/dev/null; do
        if ((SECONDS >= deadline)); then
            x_kill
            x_fail "$X_NAME did not end within $limit s"
        fi
        sleep 0.05
    done
    X_EXIT=0
    wait "$X_PID" || X_EXIT=$?
    X_PID=""
}

# The program's output, read in order: x_wait_output waits for the next line (a whole-line
# extended regular expression; Windows' "\r" before the line's end is allowed) after the
# previous match and moves past it; x_mark skips everything printed so far. x_line_count and
# x_lines_from N read the raw output.
x_line_count() { wc -l <"$X_OUT"; }
x_lines_from() { tail -n +$(($1 + 1)) "$X_OUT"; }  # the lines after the first N
x_mark() { X_MARK=$(x_line_count); }
x_wait_output() {  # LINE_REGEX [TIMEOUT_S]
    local limit=${2:-$X_WAIT} at
    local deadline=$((SECONDS + limit))
    until at=$(awk -v m="$X_MARK" -v re="^($1)\r?\$" \
        'NR > m && $0 ~ re { print NR; f = 1; exit } END { exit !f }' "$X_OUT"); do
        ((SECONDS < deadline)) || x_fail "no output line '$1' within $limit s"
        kill -0 "$X_PID" 2>/dev/null || x_fail "$X_NAME ended before printing '$1'"
        sleep 0.05
    done
    X_MARK=$at
}

# Waits until FILE has a line that matches the extended regular expression (a recording, a
# report the program writes).
x_wait_line() {  # FILE REGEX [TIMEOUT_S]
    local limit=${3:-$X_WAIT}
    local deadline=$((SECONDS + limit))
    until grep -qE "$2" "$1" 2>/dev/null; do
        ((SECONDS < deadline)) || x_fail "no line '$2' in $1 within $limit s"
        sleep 0.05
    done
}

# Waits until FILE has at least N lines that match the extended regular expression (the seeds of
# N passes, N keys taken).
x_wait_line_count() {  # FILE REGEX N [TIMEOUT_S]
    local limit=${4:-$X_WAIT} n
    local deadline=$((SECONDS + limit))
    until n=$(grep -cE "$2" "$1" 2>/dev/null); ((n >= $3)); do
        ((SECONDS < deadline)) || x_fail "$n lines '$2' in $1 after $limit s, expected $3"
        sleep 0.05
    done
}

# Waits until the recording REC (GFX_RECORD) ends with ten frames or more at rest, no button
# held (a run of equal frames, written over itself as it grows): the program has taken all the
# input so far, and the window shows the picture those frames drew. With X Y, at rest with the
# pointer at page (X, Y).
x_wait_rest() {  # REC [X Y]
    local at='[0-9]+ [0-9]+'
    (($# < 3)) || at="$2 $3"
    local deadline=$((SECONDS + X_WAIT))
    until tail -n 1 "$1" 2>/dev/null | grep -qE "^$at 0 x[0-9]{2,}\$"; do
        ((SECONDS < deadline)) ||
            x_fail "no ten frames at rest${2:+ at ($2, $3)} at the end of $1 within $X_WAIT s; it ends: $(tail -n 2 "$1" 2>/dev/null | tr '\n' '|')"
        sleep 0.05
    done
}

# Waits until the program's output into the named pipe PIPE is stuck: a thread of it waits in a
# write to the pipe (the kernel's /proc/PID/task/*/wchan shows it), or, where the kernel hides
# that (wchan always "0"), the pipe holds all it can take, so the program's next write waits.
# Never a mere pause: on a busy machine the program may not even have opened the pipe a second
# later, and a reader that goes away before that leaves the program waiting in its open.
x_wait_blocked_in_write() {  # PIPE [TIMEOUT_S]
    local pipe=$1 limit=${2:-$X_WAIT} w f n
    local deadline=$((SECONDS + limit))
    while :; do
        for f in /proc/"$X_PID"/task/*/wchan; do
            w=$(cat "$f" 2>/dev/null) || continue
            [[ $w == *pipe_write* ]] && return 0
        done
        # A pipe takes 16 pages; small writes may leave part of the last ones unused.
        n=$(x_pipe_bytes "$pipe") || x_fail "cannot see what the pipe $pipe holds"
        ((n >= 61440)) && return 0
        kill -0 "$X_PID" 2>/dev/null || x_fail "$X_NAME ended before its write blocked"
        ((SECONDS < deadline)) || x_fail "$X_NAME did not fill its pipe $pipe within $limit s"
        sleep 0.05
    done
}

# The bytes waiting in the named pipe, read by a second reader that takes none of them
# (FIONREAD; perl is in every Debian).
x_pipe_bytes() {  # PIPE
    perl -e 'use Fcntl; sysopen(my $f, $ARGV[0], O_RDONLY | O_NONBLOCK) or die "$ARGV[0]: $!\n";
        my $n = pack("i", 0); ioctl($f, 0x541B, $n) or die "FIONREAD: $!\n"; print unpack("i", $n), "\n"' "$1"
}

# CPU use of the program over SECONDS, in percent of one core (whole number).
x_cpu_percent() {  # SECONDS
    local before after hz
    hz=$(getconf CLK_TCK)
    before=$(x_cpu_ticks)
    sleep "$1"
    after=$(x_cpu_ticks)
    echo $(((after - before) * 100 / (hz * $1)))
}
x_cpu_ticks() {  # utime + stime of the program, in clock ticks
    local stat
    stat=$(<"/proc/$X_PID/stat") || x_fail "$X_NAME is not running"
    stat=${stat##*) }  # the name in parentheses may hold spaces
    awk '{ print $12 + $13 }' <<<"$stat"
}

# --- What a test that goes through every program of the table needs of each.

X_ANY_KEY=q                    # for "any" among the keys that end a program
X_CONSOLE_ANSWERS=$'1\n200\n'  # regression: the linear model over 200 pairs

# The X key names that end the program NAME from its start, one a word.
x_end_keys() {  # NAME
    local ends=" ${PROGRAM_ENDS[$1]} "
    ends=${ends// any / $X_ANY_KEY }
    ends=${ends# }
    printf '%s' "${ends% }"
}

# Writes into FILE the program's standard input: the answers where it asks on the console first.
x_answers() {  # NAME FILE
    if [[ ${PROGRAM_CONSOLE[$1]} == 1 ]]; then printf '%s' "$X_CONSOLE_ANSWERS" >"$2"; else : >"$2"; fi
}

# --- Windows.

# The regular expression xdotool matches a caption with: CAPTION exactly.
x_caption_pattern() {  # CAPTION
    # shellcheck disable=SC2016  # the $ is a character to escape, not an expansion
    printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$(){}+?|]/\\&/g')"
}

# Waits for the window whose caption is exactly CAPTION, gives it the keyboard focus and prints
# its X id: win=$(x_wait_window CAPTION).
x_wait_window() {  # CAPTION [TIMEOUT_S]
    # A sanitized program starting software OpenGL on a busy machine can take more than 15 s;
    # only a window that never comes pays the longer wait.
    local limit=${2:-60} ids="" win
    local deadline=$((SECONDS + limit))
    # Searched again after an error too: a window of the program before may vanish mid-search.
    until ids=$(timeout 10 xdotool search --onlyvisible --name "$(x_caption_pattern "$1")" 2>/dev/null) &&
        [[ -n $ids ]]; do
        ((SECONDS < deadline)) || x_fail "no window '$1' within $limit s"
        [[ -z $X_PID ]] || kill -0 "$X_PID" 2>/dev/null || x_fail "$X_NAME ended before its window '$1' showed"
        sleep 0.05
    done
    win=$(head -n 1 <<<"$ids")
    x_xdotool windowfocus --sync "$win"
    echo "$win"
}

# The position of the window's client area on the screen, as "X Y".
x_window_origin() {  # WIN
    local info
    info=$(xwininfo -id "$1") || x_fail "xwininfo -id $1 failed"
    awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}' <<<"$info"
}

# The client area's size as "W H".
x_window_size() {  # WIN
    xwininfo -id "$1" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w, h}'
}

x_expect_size() {  # WIN W H
    x_expect_eq "$(x_window_size "$1")" "$2 $3" "client area of window $1"
}

# Moves the window to (100, 50), where a large one shows whole on a large screen, and resizes
# its client area to W x H; returns once the server has it at that size.
x_window_resize() {  # WIN W H
    x_xdotool windowmove --sync "$1" 100 50
    x_xdotool windowsize "$1" "$2" "$3"
    local deadline=$((SECONDS + X_WAIT))
    until [[ $(x_window_size "$1") == "$2 $3" ]]; do
        ((SECONDS < deadline)) || x_fail "window $1 is $(x_window_size "$1"), not $2 $3, after $X_WAIT s"
        sleep 0.05
    done
}

# --- Pointer and keys.

# Moves the pointer to (X, Y) of the window. Positions may lie outside it (a drag past its edge),
# as long as they are on the screen.
x_mouse_move() {  # WIN X Y
    local origin ox oy
    origin=$(x_window_origin "$1") || exit 1
    read -r ox oy <<<"$origin"
    local x=$((ox + $2)) y=$((oy + $3))
    # --sync waits for the pointer to move, so it would wait forever for a move to where it is.
    if [[ "$(timeout 10 xdotool getmouselocation 2>/dev/null | awk '{print $1, $2}')" == "x:$x y:$y" ]]; then
        return 0
    fi
    x_xdotool mousemove --sync -- "$x" "$y"
}
# Buttons: 1 left, 2 middle, 3 right.
x_button_down() { x_xdotool mousedown "$1"; }
x_button_up() { x_xdotool mouseup "$1"; }
x_click() { x_xdotool click "$1"; }

# Keys by X keysym name (a, Return, Escape, F1, Up, alt+d, ctrl+c, shift ...) or keycode.
x_key() { x_xdotool key --delay 40 "$@"; }
x_key_down() { x_xdotool keydown "$1"; }
x_key_up() { x_xdotool keyup "$1"; }
x_type() { x_xdotool type --delay 30 "$1"; }

# --- Screenshots and pictures.

# A picture of the window's client area as PNG.
x_screenshot() {  # WIN FILE
    timeout 20 import -window "$1" "$2" || x_fail "cannot take a screenshot of $1"
}

# Takes screenshots until the pixel (X, Y) has the colour "R G B": the way to wait until a
# program has shown what it drew (a slow machine or a sanitizer build takes its time).
x_screenshot_when() {  # WIN FILE X Y "R G B" [TIMEOUT_S]
    local limit=${6:-$X_WAIT}
    local deadline=$((SECONDS + limit))
    until x_screenshot "$1" "$2" && [[ $(x_pixel "$2" "$3" "$4") == "$5" ]]; do
        ((SECONDS < deadline)) || x_fail "pixel ($3, $4) is $(x_pixel "$2" "$3" "$4"), not $5, after $limit s"
        sleep 0.1
    done
}

# Takes screenshots into FILE until every pixel listed has its colour: (X, Y) "R G B", as many
# as given. The way to wait for a state the program shows in several places at once.
x_wait_pixels() {  # WIN FILE X Y "R G B" [X Y "R G B"]...
    local win=$1 file=$2 deadline=$((SECONDS + X_WAIT)) i seen
    shift 2
    (($# > 0 && $# % 3 == 0)) || x_fail "x_wait_pixels: (X, Y) \"R G B\" expected, got: $*"
    local -a want=("$@")
    while :; do
        x_screenshot "$win" "$file"
        for ((i = 0; i < ${#want[@]}; i += 3)); do
            seen=$(x_pixel "$file" "${want[i]}" "${want[i + 1]}")
            [[ $seen == "${want[i + 2]}" ]] || break
        done
        ((i < ${#want[@]})) || return 0
        ((SECONDS < deadline)) ||
            x_fail "pixel (${want[i]}, ${want[i + 1]}) is $seen, not ${want[i + 2]}, after $X_WAIT s"
        sleep 0.1
    done
}

# Whether the whole number A compares with B as OP says (== != < <= > >=).
x_compare() {  # A OP B
    case $2 in
        '==') (($1 == $3)) ;;
        '!=') (($1 != $3)) ;;
        '<') (($1 < $3)) ;;
        '<=') (($1 <= $3)) ;;
        '>') (($1 > $3)) ;;
        '>=') (($1 >= $3)) ;;
        *) x_fail "no comparison '$2' (== != < <= > >=)" ;;
    esac
}

# Takes screenshots into FILE until the number of pixels of the colour "R G B" in the rectangle
# compares with N as OP says (== != < <= > >=).
x_wait_count() {  # WIN FILE X Y W H "R G B" OP N [TIMEOUT_S]
    local limit=${10:-$X_WAIT} n
    local deadline=$((SECONDS + limit))
    x_compare 0 "$8" 0 || true  # a comparison it does not know fails the test at once
    while :; do
        x_screenshot "$1" "$2"
        n=$(x_count_colour "$2" "$3" "$4" "$5" "$6" "$7")
        x_compare "$n" "$8" "$9" && return 0
        ((SECONDS < deadline)) ||
            x_fail "pixels of ($7) in the $5 x $6 rectangle at ($3, $4): $n, expected $8 $9, after $limit s"
        sleep 0.1
    done
}

# Takes screenshots into OUT until the window's picture differs from the picture BEFORE: the
# program has shown the effect of an action whose picture cannot be told in advance.
x_wait_changed() {  # WIN BEFORE OUT [TIMEOUT_S]
    local limit=${4:-$X_WAIT}
    local deadline=$((SECONDS + limit))
    until x_screenshot "$1" "$3" && [[ $(x_pixels_differing "$2" "$3") != 0 ]]; do
        ((SECONDS < deadline)) || x_fail "the window still shows $(basename "$2") after $limit s"
        sleep 0.1
    done
}

# Takes screenshots until the rectangle holds at least MIN pixels of the colour "R G B" (or
# X_WAIT seconds have passed) and prints how many it holds: for a picture that comes a few
# frames later.
x_screenshot_until_count() {  # WIN FILE X Y W H "R G B" MIN
    local deadline=$((SECONDS + X_WAIT)) n
    while :; do
        x_screenshot "$1" "$2"
        n=$(x_count_colour "$2" "$3" "$4" "$5" "$6" "$7")
        if ((n >= $8 || SECONDS >= deadline)); then
            echo "$n"
            return
        fi
        sleep 0.2
    done
}

# Takes screenshots into OUT until the window shows the colour "R G B" somewhere, differs from
# the picture BEFORE and stays the same in the next screenshot: a pass program has drawn its next
# figure (the window shows a pass's figure as it grows, so a changed picture may be one still
# growing).
x_screenshot_new_picture() {  # WIN BEFORE OUT "R G B"
    local deadline=$((SECONDS + X_WAIT))
    while :; do
        x_screenshot "$1" "$3"
        if [[ $(x_count_colour "$3" 0 0 800 600 "$4") -gt 0 ]] && ! cmp -s "$2" "$3"; then
            sleep 0.2
            x_screenshot "$1" "${3%.png}_next.png"
            if [[ $(x_pixels_differing "$3" "${3%.png}_next.png") == 0 ]]; then return 0; fi
        fi
        ((SECONDS < deadline)) ||
            x_fail "no new picture with ($4) that stayed the same for 0.2 s, after $X_WAIT s (the last: $(x_count_colour "$3" 0 0 800 600 "$4") pixels of ($4), $(cmp -s "$2" "$3" && echo "the picture before" || echo "still changing"))"
        sleep 0.1
    done
}

# Takes screenshots into FILE until the window shows something other than black: a slow start
# (a sanitizer build, Wine) must not swallow the input that follows.
x_wait_drawn() {  # WIN FILE [TIMEOUT_S]
    local limit=${3:-60}
    local deadline=$((SECONDS + limit))
    until x_screenshot "$1" "$2" && [[ $(convert "$2" -format '%[fx:maxima>0]' info:) == 1 ]]; do
        ((SECONDS < deadline)) || x_fail "$X_NAME drew nothing in $limit s"
        sleep 0.2
    done
}

# "R G B" of one pixel of a picture.
x_pixel() {  # FILE X Y
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 rgb:- | od -An -tu1 | xargs
}

# How many pixels of a rectangle have exactly the colour "R G B".
x_count_colour() {  # FILE X Y W H "R G B"
    convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk -v c="$6" '{ if ($1 " " $2 " " $3 == c) n++ } END { print n + 0 }'
}

x_expect_pixel() {  # FILE X Y "R G B"
    x_expect_eq "$(x_pixel "$1" "$2" "$3")" "$4" "pixel ($2, $3)"
}

# The number of pixels in which two pictures of one size differ.
x_pixels_differing() {  # A B
    compare -metric AE "$1" "$2" null: 2>&1 || true
}
