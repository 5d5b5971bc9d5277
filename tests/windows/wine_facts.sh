#!/usr/bin/env bash
# What the Windows port of the layer relies on, checked under Debian's Wine with win_facts.exe
# (console subsystem), win_facts_gui.exe (window subsystem) and win_facts_utf8.exe (console,
# with the manifest of UTF-8 as the code page and per-monitor DPI awareness), and with the
# window probe where a window is needed. Where Wine differs from Windows, the check states
# Wine's behaviour and says so: a test of a program under Wine must expect Wine's.
#
#   tests/windows/wine_facts.sh        (after cmake --preset windows && cmake --build --preset windows)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"

# The program's report without carriage returns (msvcrt's files are in text mode unless
# opened with "b": each "\n" reaches the file as "\r\n"), on one line.
lines_of() { tr -d '\r' <"$1" | paste -sd ' ' -; }
facts() { lines_of "$X_OUT"; }
expect_facts() {  # EXPECTED WHAT
    x_expect_eq "$(facts)" "$1" "$2"
}

win_start_xvfb
win_make_prefix

# --- Exit codes reach Unix modulo 256, in both subsystems; a non-zero code whose low byte is 0
# becomes 1, never 0.
for exe in win_facts.exe win_facts_gui.exe; do
    for pair in 0:0 1:1 2:2 3:3 4:4 130:130 255:255 256:1 -1:255; do
        win_run "$exe" exit "${pair%%:*}"
        x_expect_eq "$X_EXIT" "${pair#*:}" "$exe: exit code of exit(${pair%%:*})"
    done
done

# --- Standard output is in text mode: "\r\n" at each line's end.
win_run win_facts.exe exit 0
x_expect_eq "$(od -An -tx1 "$X_OUT" | xargs)" "$(printf 'exiting 0\r\n' | od -An -tx1 | xargs)" \
    "bytes of the standard output"

# --- Standard input: both subsystems read what the shell feeds them, bytes unchanged (UTF-8
# included); "\r\n" and a last line without its end as well.
printf 'one\r\ntwo \xc8\x98\nthree' >"$X_TMP/input.txt"
for exe in win_facts.exe win_facts_gui.exe; do
    win_run --stdin "$X_TMP/input.txt" "$exe" stdin
    expect_facts "line one line two Ș line three eof" "$exe: lines read from standard input"
done

# --- The console. Started from a Unix shell, no program has a console window, and attaching
# to the parent's console fails (on Windows a window program started from cmd attaches to
# cmd's); the standard handles are the shell's redirections.
for exe in win_facts.exe win_facts_gui.exe; do
    for redirect in "/dev/null:char" "input.txt:disk"; do
        file=${redirect%%:*}
        [[ $file == /* ]] || file=$X_TMP/$file
        win_run --stdin "$file" "$exe" console
        expect_facts "console-window no console-processes 0 stdin-type ${redirect#*:} stdout-type disk attach-parent fail" \
            "$exe: console, stdin from ${redirect%%:*}"
    done
done

# Started as a double click starts it: a console program gets a console window of its own
# (captioned with its path), which it can hide; a window program gets no standard handles.
facts_file=$X_TMP/facts.txt
facts_win=$(win_path "$facts_file")
console_pattern=$(x_caption_pattern "$(win_path "$WIN_BIN_DIR/win_facts.exe")")
console_windows() { xdotool search --onlyvisible --name "$console_pattern" 2>/dev/null | wc -l; }
for case in "win_facts.exe:console-window yes console-processes 1 stdin-type char stdout-type char" \
    "win_facts_gui.exe:console-window no console-processes 0 stdin-type none stdout-type none"; do
    rm -f "$facts_file"
    win_launch --env "FACTS_OUT=$facts_win" --explorer "${case%%:*}" console
    x_wait_exit
    x_expect_eq "$(lines_of "$facts_file")" "${case#*:} attach-parent fail" \
        "${case%%:*} started as from Explorer: console"
done
for case in "wait:kept:1" "hide-console:hidden:0"; do
    IFS=: read -r mode report windows <<<"$case"
    rm -f "$facts_file"
    win_launch --env "FACTS_OUT=$facts_win" --explorer win_facts.exe "$mode"
    x_wait_line "$facts_file" $'^waiting\r?$'
    [[ $mode == wait ]] || grep -qx "$report"$'\r' "$facts_file" || x_fail "$mode: report $(cat "$facts_file")"
    deadline=$((SECONDS + 10))
    until [[ $(console_windows) == "$windows" ]]; do
        ((SECONDS < deadline)) || x_fail "after '$mode': $(console_windows) console windows, not $windows"
        sleep 0.1
    done
    x_kill
    # The program itself, which outlives the end of start.
    timeout 20 wineserver -k || true
    timeout 20 wineserver -p || x_fail "cannot start the wineserver again"
done

# --- Ctrl+C: SIGINT reaches a console program as CTRL_C_EVENT, and its handler decides the
# exit code. Without a handler Wine ends the program with 0 (Windows: 0xC000013A), so the
# layer installs its own. A window program has no console: SIGINT does nothing. SIGTERM ends
# any program at once, unseen by it (the shell reports 128 + 15).
x_interruptible win_launch win_facts.exe ctrl-c
x_wait_output waiting
x_signal INT
x_wait_exit
x_expect_eq "$X_EXIT" 130 "console program with a Ctrl+C handler, after SIGINT"
expect_facts "waiting ctrl-c" "its report"

x_interruptible win_launch win_facts.exe wait
x_wait_output waiting
x_signal INT
x_wait_exit
x_expect_eq "$X_EXIT" 0 "console program without a handler, after SIGINT (Wine's default)"

x_interruptible win_launch win_facts_gui.exe ctrl-c
x_wait_output waiting
x_signal INT
# Time to end, if SIGINT ended it (a slower machine only looks for less long).
sleep 1
kill -0 "$X_PID" 2>/dev/null || x_fail "SIGINT ended a window program"
x_signal TERM
x_wait_exit
x_expect_eq "$X_EXIT" 143 "window program after SIGTERM"
expect_facts "waiting" "a window program's report after SIGINT and SIGTERM"

# --- long double: the x87 unit works with a 64-bit mantissa in the main thread and in a new one,
# as on Linux (mingw-w64's start-up code sets it; Windows documents 53 bits for new threads), so
# the programs that compute in long double draw what they draw on Linux.
win_run win_facts.exe fpu
expect_facts "x87-main 037f x87-thread 037f long-double-mantissa 64" "x87 precision"

# --- The code page: 1252 (from the C.UTF-8 locale) unless the manifest asks for UTF-8.
for case in "win_facts.exe:acp 1252 oemcp 437" "win_facts_utf8.exe:acp 65001 oemcp 65001"; do
    win_run "${case%%:*}" codepage
    expect_facts "${case#*:}" "${case%%:*}: code pages"
done

# --- A folder named with a letter outside the code page: "Ș" (U+0218) is in no Windows code
# page but UTF-8. Without the manifest the narrow argument holds "?" in its place and fopen()
# fails; the wide name always works. With it, both work.
dir=$X_TMP/Ș
mkdir "$dir"
for case in "win_facts.exe:3f:fail:wide.txt" "win_facts_gui.exe:3f:fail:wide.txt" \
    "win_facts_utf8.exe:c8 98:ok:narrow.txt wide.txt"; do
    IFS=: read -r exe last_bytes narrow files <<<"$case"
    rm -f "$dir"/*
    win_run "$exe" path "$(win_path "$dir")"
    [[ $(facts) == "narrow-arg "*" $last_bytes narrow-open $narrow wide-open ok" ]] ||
        x_fail "$exe: path report: $(facts)"
    x_expect_eq "$(cd "$dir" && echo *)" "$files" "$exe: files made in $dir"
done

# The probe's font is found beside it: FreeType opens files through the code page (CreateFileA),
# so from a folder named with "Ș" only the build with the manifest finds its font; libpng's
# fopen() likewise.
cp "$(win_program wine_probe.exe)" "$(win_program wine_probe_utf8.exe)" "$dir/"
cp -r "$WIN_BIN_DIR/fonts" "$dir/"
win_run "$dir/wine_probe.exe" --no-window --glyph-png "$(win_path "$dir/text.png")"
x_expect_eq "$X_EXIT" 1 "wine_probe.exe in $dir"
grep -q "cannot open the face" "$X_ERR" || x_fail "wine_probe.exe in $dir: $(cat "$X_ERR")"
win_run "$dir/wine_probe_utf8.exe" --no-window --glyph-png "$(win_path "$dir/text.png")"
x_expect_eq "$X_EXIT" 0 "wine_probe_utf8.exe in $dir"
[[ -s $dir/text.png ]] || x_fail "wine_probe_utf8.exe wrote no $dir/text.png"

# --- DPI: Wine 8 takes every process as per-monitor aware, manifest or not, and never scales a
# window: at 144 dots per inch the probe's client area is still 800 x 600 device pixels.
for exe in win_facts.exe win_facts_utf8.exe; do
    win_run "$exe" dpi
    expect_facts "dpi-aware yes awareness 2 logpixels 96" "$exe: DPI"
done
timeout 30 "$WIN_LOADER" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
    >/dev/null 2>&1 || x_fail "cannot set LogPixels"
for exe in win_facts.exe win_facts_utf8.exe; do
    win_run "$exe" dpi
    expect_facts "dpi-aware yes awareness 2 logpixels 144" "$exe: DPI at 144"
done
win_launch wine_probe.exe --glyph-png "$(win_path "$X_TMP/text.png")"
win=$(x_wait_window "PROBA WINE")
x_expect_size "$win" 800 600
x_wait_output "size 800 600"
x_key Escape
x_wait_exit
x_expect_eq "$X_EXIT" 42 "wine_probe.exe at 144 dots per inch: exit code"

echo "wine_facts: all checks passed"
