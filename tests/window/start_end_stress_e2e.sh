#!/usr/bin/env bash
# Start and end every program in a real window again and again (STRESS_CYCLES times each,
# default 50), ending it at a different moment each time: right after its window shows, while it
# draws, while the pointer moves over it. Every end must be clean: exit code 0 and nothing on
# standard error. A rare abort at the end (a thread joined from itself, a destructor racing the
# window thread) shows up here.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

cycles=${STRESS_CYCLES:-50}

# The window of the program just started, by its process (never the window of the start before,
# which may not be gone yet), looked for every 20 ms for up to a minute, as x_wait_window does.
find_window() {  # CAPTION
    local pattern id deadline=$((SECONDS + 60))
    pattern=$(x_caption_pattern "$1")
    while ((SECONDS < deadline)); do
        id=$(timeout 5 xdotool search --onlyvisible --pid "$X_PID" --name "$pattern" 2>/dev/null | head -n 1) || true
        if [[ -n $id ]]; then
            win=$id
            return 0
        fi
        if ! kill -0 "$X_PID" 2>/dev/null; then
            x_wait_exit 1
            x_fail "$X_NAME ended with exit code $X_EXIT before its window showed"
        fi
        sleep 0.02
    done
    x_fail "no window '$1' within 60 s"
}

# The keyboard focus to the new window; X refuses it until the window is viewable.
focus() {
    local deadline=$((SECONDS + X_WAIT))
    while ((SECONDS < deadline)); do
        timeout 5 xdotool windowfocus "$win" 2>"$X_TMP/focus.err" && return 0
        sleep 0.02
    done
    x_fail "cannot give $X_NAME's window the focus: $(cat "$X_TMP/focus.err")"
}

x_start_xvfb
RANDOM=7  # the same moments on every run
for name in "${PROGRAMS[@]}"; do
    x_answers "$name" "$X_TMP/stdin"
    read -r -a keys <<<"$(x_end_keys "$name")"
    for ((c = 1; c <= cycles; c++)); do
        e2e_launch "$name" "$X_TMP/stdin"
        find_window "${PROGRAM_CAPTION[$name]}"
        focus
        case $((c % 3)) in
            0) ;;                                                  # at once
            1) sleep "0.$((RANDOM % 3))$((RANDOM % 10))" ;;        # after a few frames
            2) x_xdotool mousemove --window "$win" $((RANDOM % 800)) $((RANDOM % 600)) ;;  # moving
        esac
        x_key "${keys[@]}"
        x_wait_exit
        [[ $X_EXIT == 0 ]] || x_fail "$name, cycle $c: exit code $X_EXIT"
        [[ ! -s $X_ERR ]] || x_fail "$name, cycle $c wrote to stderr"
    done
    x_note "$name: $cycles clean starts and ends"
done
echo "start/end stress: ok"
