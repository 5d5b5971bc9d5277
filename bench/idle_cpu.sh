#!/usr/bin/env bash
# CPU use of each demo left alone in its window under Xvfb: the frame loops drawing at the
# display's pace with no input, the editor with no button down, the pass loops waiting for a
# key; once at 800 x 600 and once with the window at 1600 x 1200. Prints a table; the targets
# are below 5 % of one core at 800 x 600 and below 10 % at 1600 x 1200.
# Usage: bench/idle_cpu.sh BUILD_DIR [SECONDS]    (the programs in BUILD_DIR/bin)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
export DEMO_BIN_DIR=$build/bin DEMO_PROGRAMS=$build/programs.tsv
seconds=${2:-5}
# shellcheck source-path=SCRIPTDIR source=../tests/e2e/lib.sh
source "$here/../tests/e2e/lib.sh"

target=5
big_target=10

# Percent of one core over SECONDS, with one decimal.
cpu_percent() {  # SECONDS
    local before after
    before=$(x_cpu_ticks)
    sleep "$1"
    after=$(x_cpu_ticks)
    awk -v d=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$1" 'BEGIN { printf "%.1f", d * 100 / (hz * s) }'
}
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

x_start_xvfb 1800x1300
echo "| program | idle state | % of one core over ${seconds} s, 800 x 600 | at 1600 x 1200 | targets ${target} % and ${big_target} % |"
echo "|---|---|--:|--:|---|"
for name in "${PROGRAMS[@]}"; do
    [[ -x $DEMO_BIN_DIR/$name ]] || continue
    x_answers "$name" "$X_TMP/stdin"
    e2e_launch "$name" "$X_TMP/stdin"
    win=$(x_wait_window "${PROGRAM_CAPTION[$name]}")
    # The pointer away from the window: nothing under it to drag or highlight.
    x_xdotool mousemove --sync 1000 760
    sleep 1
    cpu=$(cpu_percent "$seconds")
    x_window_resize "$win" 1600 1200
    x_xdotool mousemove --sync 1750 1280
    sleep 1
    big=$(cpu_percent "$seconds")
    case ${PROGRAM_LOOP[$name]} in
        button) state="editor, no button down" ;;
        pass) state="waiting for a key" ;;
        *) state="frames paced by the display, no input" ;;
    esac
    met="met"
    below "$cpu" "$target" && below "$big" "$big_target" || met="**not met**"
    echo "| \`$name\` | $state | $cpu | $big | $met |"
    read -r -a keys <<<"$(x_end_keys "$name")"
    x_key "${keys[@]}"
    x_wait_exit 10
done
