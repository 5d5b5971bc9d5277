#!/usr/bin/env bash
# The outputs a Windows user asks for (GFX_RECORD, GFX_VALUES, GFX_TRACE, GFX_PNG_DIR), where
# Windows differs from Linux, under Wine:
#  - a recording into a folder the program may not write in (Program Files, say) is refused with
#    the system's cause, not blamed on another program; one that another running program records
#    into is refused as busy;
#  - a name Windows keeps for a device (aux.rec, nul.txt, COM1, any case, any extension, dots and
#    blanks at the end) is refused in one line: Windows would write nothing, or to a port;
#  - Task Manager's "End process" (taskkill /f) kills the program outright, and its values and its
#    recording keep every line and frame up to then: the recording replays on Linux to the
#    window's last picture, and that replay writes the same values;
#  - a folder more than 260 characters deep takes every output, and a program started from one
#    finds its fonts.
#
# Environment: WIN_BIN_DIR, DEMO_BIN_DIR (the Linux programs), WIN_SESSION (else a session of its
# own).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"
# shellcheck source-path=SCRIPTDIR source=../support/killed_session.sh
source "$here/../support/killed_session.sh"
linux_bin=${DEMO_BIN_DIR:?DEMO_BIN_DIR names the Linux programs}

win_start_xvfb
win_make_prefix

# Runs bezier_curve with SETTING=VALUE (headless, unless the setting is the window's recording);
# it must end with 4 and this one line on standard error.
expect_refused() {  # SETTING VALUE LINE
    local env=(--env "$1=$2")
    [[ $1 == GFX_RECORD ]] || env+=(--env GFX_BACKEND=headless)
    win_run "${env[@]}" bezier_curve.exe
    x_expect_eq "$X_EXIT" 4 "bezier_curve with $1=$2: exit code"
    x_expect_eq "$(tr -d '\r' <"$X_ERR")" "$3" "bezier_curve with $1=$2: standard error"
}

# --- A folder the program may not write in, and a file another program records into. A folder
# nobody may make files in, whoever runs the test: read-only for a user, immutable for root (who
# may write anywhere else).
locked=$X_TMP/locked
mkdir "$locked"
if ((EUID == 0)); then
    chattr +i "$locked" || x_fail "cannot make $locked immutable (chattr +i)"
    unlock() { chattr -i "$locked"; }
    x_at_exit unlock
else
    chmod 555 "$locked"
fi
# Wine takes EPERM (immutable) and EACCES alike as Windows' access denied.
expect_refused GFX_RECORD "$(win_path "$locked")\\session.rec" \
    "gfx: cannot write the recording $(win_path "$locked")\\session.rec: Permission denied; check GFX_RECORD"
held=$(win_path "$X_TMP/held.rec")
win_launch --env "GFX_RECORD=$held" bezier_eight.exe
x_wait_window "CURBA BEZIER" >/dev/null
first=$X_PID first_name=$X_NAME
expect_refused GFX_RECORD "$held" \
    "gfx: cannot write the recording $held: another running program is writing it; check GFX_RECORD"
X_PID=$first X_NAME=$first_name
x_key q
x_wait_exit
x_expect_eq "$X_EXIT" 0 "the first recording program's exit code"
grep -q '^# recorded session of bezier_eight ' "$X_TMP/held.rec" ||
    x_fail "the first program's recording lost its header: $(head -c 200 "$X_TMP/held.rec")"
x_note "a folder that takes no files: its cause; a recording another program writes: busy"

# --- Device names, each refused for one of the outputs: "SETTING|NAME|DEVICE".
what_of() {
    case $1 in
        GFX_RECORD) echo recording ;;
        GFX_VALUES) echo values ;;
        GFX_TRACE) echo trace ;;
    esac
}
devices=(
    "GFX_TRACE|aux.rec|AUX"
    "GFX_VALUES|nul.txt|NUL"
    "GFX_RECORD|COM1|COM1"
    "GFX_TRACE|Con.trace.txt|CON"
    "GFX_VALUES|lpt1.txt.|LPT1"
    "GFX_RECORD|prn .rec|PRN"
)
for device in "${devices[@]}"; do
    IFS='|' read -r setting name upper <<<"$device"
    path="$(win_path "$X_TMP")\\$name"
    expect_refused "$setting" "$path" \
        "gfx: cannot write the $(what_of "$setting") $path: $upper names a device on Windows, not a file; check $setting"
done
x_note "device names: refused in one line"

# --- taskkill /f, as Task Manager's "End process": nothing of the program runs any more, and the
# values and the recording had lost what they held (the values all, the recording its last run).
rec=$X_TMP/killed.rec
values=$X_TMP/killed.values
win_launch --env "GFX_RECORD=$(win_path "$rec")" --env "GFX_VALUES=$(win_path "$values")" bezier_eight.exe
win=$(x_wait_window "CURBA BEZIER")
x_wait_drawn "$win" "$X_TMP/drawn.png"
killed_session_drive "$win" "$rec" "$values" "$X_TMP/last.png"
timeout 30 "$WIN_LOADER" taskkill /f /im bezier_eight.exe >/dev/null 2>&1 || x_fail "taskkill /f failed"
x_wait_exit  # the loader of a killed program exits with 0
killed_session_check "$rec" "$values" "$X_TMP/last.png" "$linux_bin"
x_note "taskkill /f: the values and the recording keep every line"

# --- A folder deeper than 260 characters (Windows' old limit of a path): every output goes there,
# and a program copied there finds its fonts beside it. Wine has no such limit at all, so this
# shows only that nothing of ours (nor SDL, FreeType, libpng, the C library) cuts a path short;
# that Windows lets the programs past it is the manifest's longPathAware, which Windows honours
# where its administrator enabled long paths (LongPathsEnabled).
deep=$X_TMP
for i in 1 2 3 4 5 6; do deep=$deep/a_folder_with_a_long_name_to_pass_the_old_limit_$i; done
mkdir -p "$deep/bin"
deep_win=$(win_path "$deep")
((${#deep_win} > 260)) || x_fail "the deep folder's name has only ${#deep_win} characters"
cp "$(win_program bezier_curve.exe)" "$deep/bin/"
cp -r "$WIN_BIN_DIR/fonts" "$deep/bin/"
printf '100 100 1 x3\n300 200 0 x2\n' >"$X_TMP/deep.script"
win_run --env GFX_BACKEND=headless --env "GFX_SCRIPT=$(win_path "$X_TMP/deep.script")" \
    --env "GFX_TRACE=$deep_win\\trace.txt" --env "GFX_VALUES=$deep_win\\values.txt" \
    --env "GFX_PNG_DIR=$deep_win" --env GFX_PNG_FRAMES=end "$deep/bin/bezier_curve.exe"
x_expect_eq "$X_EXIT" 3 "bezier_curve in a folder of ${#deep_win} characters: exit code"
x_expect_eq "$(tr -d '\r' <"$X_ERR")" "" "bezier_curve in the deep folder: standard error (no missing fonts)"
for file in trace.txt values.txt end.png; do [[ -s $deep/$file ]] || x_fail "nothing written to $deep_win\\$file"; done
grep -q '^text ' "$deep/trace.txt" || x_fail "no text drawn in the deep folder"
rec=$deep/session.rec
win_launch --env "GFX_RECORD=$deep_win\\session.rec" "$deep/bin/bezier_curve.exe"
x_wait_window "CURBA BEZIER" >/dev/null
x_wait_line "$rec" '^# recorded session of bezier_curve ' 30
x_key q
x_wait_exit
x_expect_eq "$X_EXIT" 0 "the recording into the deep folder: exit code"
for exe in "$WIN_BIN_DIR"/*.exe; do
    case $(basename "$exe") in wine_* | win_*) continue ;; esac
    grep -aq '<longPathAware[^>]*>true</longPathAware>' "$exe" || x_fail "$(basename "$exe")'s manifest is not aware of long paths"
done
x_note "a folder of ${#deep_win} characters: every output, the fonts; each manifest aware of long paths"
echo "wine_outputs: a locked folder, a busy recording, device names, taskkill /f and long paths"
