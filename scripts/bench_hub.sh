#!/usr/bin/env bash
# The class hub under load: builds the release demos-hub and bench/hub_load (the bench preset),
# then, each step on a fresh hub (127.0.0.1, any free port, a fresh --data), students at 60
# frames a second (sent as a watched page sends them: what was written and the held frame line,
# every 25 ms at most) in classes of CLASS_SIZE with a teacher a class watching them all: 100, 200,
# 300, ... up to MAX_STUDENTS, until the p99 delay of a line from the student's send to the
# teacher passes 100 ms or a line is lost, twice, changed or not acknowledged. Then the hub's
# memory: RSS at steady load at two sizes, the difference divided per student and per class.
# Prints the tables and writes them to RESULTS_DIR (default: the build dir's results/).
# Usage: scripts/bench_hub.sh [BUILD_DIR]        (default build/bench)
#   STEP=100 MAX_STUDENTS=1000 CLASS_SIZE=30 WARMUP=3 MEASURE=10 THREADS=2 MEMORY=1
#   DATA_PARENT=/dev/shm   the store on another file system (there: what the disk's flushes cost)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
results=${RESULTS_DIR:-$build/results}
step=${STEP:-100}
max_students=${MAX_STUDENTS:-1000}
class_size=${CLASS_SIZE:-30}
warmup=${WARMUP:-3}
measure=${MEASURE:-10}
threads=${THREADS:-2}
memory=${MEMORY:-1}
limit_ms=100

cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2 --target demos-hub hub_load
hub=$(find "$build" -name demos-hub -type f -perm -u+x | head -n1)
load=$(find "$build" -name hub_load -type f -perm -u+x | head -n1)
mkdir -p "$results"

work=$(mktemp -d -p "${DATA_PARENT:-${TMPDIR:-/tmp}}")
hub_pid=
stop_hub() {
    if [[ -n $hub_pid ]]; then
        kill -TERM "$hub_pid" 2>/dev/null || true
        wait "$hub_pid" 2>/dev/null || true
        hub_pid=
    fi
}
trap 'stop_hub; rm -rf "$work"' EXIT

# Starts a fresh hub; sets hub_pid and port.
start_hub() {
    rm -rf "$work/data" "$work/out"
    # Every simulated page comes from 127.0.0.1: past the default per-address limit.
    NO_COLOR=1 "$hub" --data "$work/data" --host 127.0.0.1 --port 0 --per-address 100000 \
        >"$work/out" 2>"$work/err" &
    hub_pid=$!
    port=
    for _ in $(seq 300); do
        port=$(sed -n 's/.*serving on port \([0-9]*\).*/\1/p' "$work/out" | head -n1)
        [[ -n $port ]] && return 0
        kill -0 "$hub_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "demos-hub did not start: $(cat "$work/err")" >&2
    exit 1
}

# One run on a fresh hub: prints hub_load's key=value line (exit status kept in run_ok).
run_load() {
    local students=$1 size=$2 w=$3 m=$4
    start_hub
    run_ok=0
    line=$("$load" --port "$port" --students "$students" --class-size "$size" --warmup "$w" \
        --measure "$m" --threads "$threads" --hub-pid "$hub_pid") || run_ok=$?
    if ! kill -0 "$hub_pid" 2>/dev/null; then
        echo "demos-hub ended during the run: $(cat "$work/err")" >&2
        run_ok=99
    fi
    stop_hub
}

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p; s/^$1=\([^ ]*\).*/\1/p" <<<"$line" | head -n1; }

{
    echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores, $(uname -sr)"
    echo "Load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "The store on: $(df -T "$work" | awk 'NR == 2 { print $2 " (" $1 ")" }')"
    echo "Students at 60 frames/s (a '# t=' line and a frame line each, 120 lines/s; a 'lines' and a 'hold' message every 25 ms at most), classes of $class_size, a teacher a class watching all; warm-up ${warmup} s, measured ${measure} s, client threads $threads"
    echo
    echo "| students | classes | line→teacher p50 / p90 / p99 / max (ms) | ack p50 / p99 (ms) | lines measured | lost / twice / unacked | hub CPU (cores) | hub CPU per line (µs) | client CPU (cores) | waiting for a core: hub / client (thread-s per s) | client send late p99 (ms) | hub RSS (MiB) |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
} | tee "$results/hub_load.md"

students=$step
while ((students <= max_students)); do
    run_load "$students" "$class_size" "$warmup" "$measure"
    echo "$line" >>"$results/hub_load.raw"
    lost=$(field lost); twice=$(field twice); unacked=$(field unacked)
    p99=$(field p99_ms)
    rss=$(field hub_rss_kb)
    # 120 lines a second a student.
    per_line=$(awk -v c="$(field hub_cpu)" -v n="$students" 'BEGIN { printf "%.1f", c * 1e6 / (n * 120) }')
    printf '| %s | %s | %s / %s / %s / %s | %s / %s | %s | %s / %s / %s | %s | %s | %s | %s / %s | %s | %s |\n' \
        "$students" "$(field classes)" "$(field p50_ms)" "$(field p90_ms)" "$p99" "$(field max_ms)" \
        "$(field ack_p50_ms)" "$(field ack_p99_ms)" "$(field samples)" "$lost" "$twice" "$unacked" \
        "$(field hub_cpu)" "$per_line" "$(field client_cpu)" "$(field hub_wait)" "$(field client_wait)" \
        "$(field late_p99_ms)" \
        "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')" | tee -a "$results/hub_load.md"
    if ((run_ok != 0)); then
        echo "Stopped: a line lost, twice, changed or unacknowledged, or an error (hub_load exit $run_ok): $line" | tee -a "$results/hub_load.md"
        break
    fi
    if awk -v p="$p99" -v l="$limit_ms" 'BEGIN { exit !(p > l) }'; then
        echo "Stopped: p99 line→teacher ${p99} ms passed ${limit_ms} ms at $students students" | tee -a "$results/hub_load.md"
        break
    fi
    students=$((students + step))
done

if ((memory)); then
    # The same classes with more students each, and the same students in more classes.
    declare -A rss
    for case in "40 10" "200 50" "120 30" "120 5"; do
        read -r n size <<<"$case"
        run_load "$n" "$size" 3 4
        rss[$case]=$(field hub_rss_kb)
        echo "$line" >>"$results/hub_load.raw"
        if ((run_ok != 0)); then
            echo "memory run $case failed: $line" >&2
            exit 1
        fi
    done
    {
        echo
        echo "| hub RSS at steady load | KiB |"
        echo "|---|---|"
        echo "| 4 classes × 10 students | ${rss[40 10]} |"
        echo "| 4 classes × 50 students | ${rss[200 50]} |"
        echo "| 4 classes × 30 students | ${rss[120 30]} |"
        echo "| 24 classes × 5 students | ${rss[120 5]} |"
        awk -v a="${rss[40 10]}" -v b="${rss[200 50]}" \
            'BEGIN { printf "| per student (difference of the first two / 160) | %.1f |\n", (b - a) / 160 }'
        awk -v a="${rss[120 30]}" -v b="${rss[120 5]}" \
            'BEGIN { printf "| per class (difference of the last two / 20) | %.1f |\n", (b - a) / 20 }'
    } | tee -a "$results/hub_load.md"
fi
echo
echo "Table written to $results/hub_load.md"
