#!/usr/bin/env bash
# Start and end every program in a real window again and again (STRESS_CYCLES times each,
# default 50), ending it at a different moment each time: right after its window shows, while it
# draws, while the pointer moves over it. Every end must be clean: exit code 0 and nothing on
# standard error. A rare abort at the end (a thread joined from itself, a destructor racing the
# window thread) shows up here.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lib=${E2E_LIB:-}
[[ -f $lib ]] || lib=$here/../e2e/lib.sh
# shellcheck source=../e2e/lib.sh
source "$lib"

cycles=${STRESS_CYCLES:-50}

# The window of the program just started, without xdotool's half-second polling.
find_window() {  # CAPTION
    local pattern id i
    # shellcheck disable=SC2016  # the $ is a character to escape, not an expansion
    pattern="^$(printf '%s' "$1" | sed 's/[][\.*^$(){}+?|]/\\&/g')\$"
    for ((i = 0; i < 500; i++)); do
        id=$(timeout 5 xdotool search --onlyvisible --pid "$E2E_PID" --name "$pattern" 2>/dev/null | head -n 1) || true
        if [[ -n $id ]]; then
            E2E_WIN=$id
            return 0
        fi
        if ! kill -0 "$E2E_PID" 2>/dev/null; then
            e2e_wait_exit 1
            e2e_fail "$E2E_NAME ended with exit code $E2E_EXIT before its window showed"
        fi
        sleep 0.02
    done
    e2e_fail "no window '$1' within 10 s"
}

# The keyboard focus to the new window; X refuses it until the window is viewable.
focus() {
    local i
    for ((i = 0; i < 100; i++)); do
        timeout 5 xdotool windowfocus "$E2E_WIN" 2>"$E2E_TMP/focus.err" && return 0
        sleep 0.02
    done
    e2e_fail "cannot give $E2E_NAME's window the focus: $(cat "$E2E_TMP/focus.err")"
}

e2e_start_xvfb
RANDOM=7  # the same moments on every run
for name in "${E2E_PROGRAMS[@]}"; do
    printf '%s' "${E2E_STDIN[$name]}" >"$E2E_TMP/stdin"
    read -r -a keys <<<"${E2E_END_KEYS[$name]}"
    for ((c = 1; c <= cycles; c++)); do
        e2e_launch "$name" "$E2E_TMP/stdin"
        find_window "${E2E_CAPTION[$name]}"
        focus
        case $((c % 3)) in
            0) ;;                                                  # at once
            1) sleep "0.$((RANDOM % 3))$((RANDOM % 10))" ;;        # after a few frames
            2) e2e_x mousemove --window "$E2E_WIN" $((RANDOM % 800)) $((RANDOM % 600)) ;;  # moving
        esac
        e2e_key "${keys[@]}"
        e2e_wait_exit 10
        [[ $E2E_EXIT == 0 ]] || e2e_fail "$name, cycle $c: exit code $E2E_EXIT"
        [[ ! -s $E2E_ERR ]] || e2e_fail "$name, cycle $c wrote to stderr"
    done
    e2e_note "$name: $cycles clean starts and ends"
done
echo "start/end stress: ok"
