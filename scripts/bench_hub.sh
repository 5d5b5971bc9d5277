#!/usr/bin/env bash
# The class hub under load: builds the release demos-hub and bench/hub_load (the bench preset),
# then, each step on a fresh hub (127.0.0.1, any free port, a fresh --data), students at 60
# frames a second (sent as a watched page sends them: what was written and the held frame line,
# every 25 ms at most) in classes of CLASS_SIZE with a teacher a class watching them all: 100, 200,
# 300, ... up to MAX_STUDENTS, until the p99 delay of a line from the student's send to the
# teacher passes 100 ms or a line is lost, twice, changed or not acknowledged. Then the hub's
# memory: RSS at steady load at two sizes, the difference divided per student and per class.
# Prints the tables and writes them to RESULTS_DIR (default: the build dir's results/):
# hub_load_FORM.md, hub_load_FORM.raw (hub_load's lines), hub_load_FORM.log (what the nodes said).
#
# FORM chooses the deployment:
#   sqlite    one node, its store SQLite in --data (the default);
#   postgres  one node on a throwaway PostgreSQL 15 cluster (a fresh database each step);
#   nodes     two nodes on that cluster and a nats-server (--database, --bus), nginx in front
#             with docs/hub-nginx.conf: students connect through nginx, teachers straight to
#             node A, so the lines of the students nginx gives node B reach their teacher over the bus.
# Besides the hub's, the CPU time of every server of the form (PostgreSQL's processes, nats-server,
# nginx's) over the measured time, and all of it per 1,000 lines.
#
# Usage: scripts/bench_hub.sh [BUILD_DIR]        (default build/bench)
#   FORM=sqlite STEP=100 MAX_STUDENTS=1000 CLASS_SIZE=30 WARMUP=3 MEASURE=10 THREADS=2 MEMORY=1
#   MEMORY_STUDENTS=200    the larger size of the memory runs (a multiple of 40 is exact)
#   DATA_PARENT=/dev/shm   the stores on another file system (there: what the disk's flushes cost)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
results=${RESULTS_DIR:-$build/results}
form=${FORM:-sqlite}
step=${STEP:-100}
max_students=${MAX_STUDENTS:-1000}
class_size=${CLASS_SIZE:-30}
warmup=${WARMUP:-3}
measure=${MEASURE:-10}
threads=${THREADS:-2}
memory=${MEMORY:-1}
memory_students=${MEMORY_STUDENTS:-200}
limit_ms=100
case $form in
    sqlite | postgres | nodes) ;;
    *) echo "FORM is sqlite, postgres or nodes, not $form" >&2; exit 2 ;;
esac

cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2 --target demos-hub hub_load
hub=$(find "$build" -name demos-hub -type f -perm -u+x | head -n1)
load=$(find "$build" -name hub_load -type f -perm -u+x | head -n1)
mkdir -p "$results"
# A connection is a file: a thousand students, their teachers and (nodes) nginx's other ends.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

work=$(mktemp -d -p "${DATA_PARENT:-${TMPDIR:-/tmp}}")
# The servers' folders (PostgreSQL's data among them) beside the hub's; run as root, PostgreSQL
# is nobody's and must pass through this folder (not list it).
export TMPDIR=$work
chmod 711 "$work"
pgbin=/usr/lib/postgresql/15/bin
node_pids=() nginx_sup= engines_sup= db=
# Ends what this script started for a step, each by its process id: nginx, the nodes, then the
# step's database.
stop_stack() {
    local pid
    if [[ -n $nginx_sup ]]; then
        kill -TERM "$nginx_sup" 2>/dev/null || true
        wait "$nginx_sup" 2>/dev/null || true
        nginx_sup=
        rm -f "$work/nginx"
    fi
    for pid in "${node_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${node_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    node_pids=()
    if [[ -n $db ]]; then
        "$pgbin/psql" -X -q -d "postgresql://postgres@/postgres?$(fact postgres_query)" \
            -c "DROP DATABASE $db WITH (FORCE)" >/dev/null || true
        db=
    fi
}
stop_engines() {
    if [[ -n $engines_sup ]]; then
        kill -TERM "$engines_sup" 2>/dev/null || true
        wait "$engines_sup" 2>/dev/null || true
        engines_sup=
    fi
}
trap 'stop_stack; stop_engines; rm -rf "$work"' EXIT

# A value the servers' helper wrote (postgres_pid, postgres_query, nats_pid, nats_url, nginx_pid,
# nginx_port).
fact() {
    local f
    for f in "$work"/engines "$work"/nginx; do
        if [[ -f $f ]]; then sed -n "s/^$1=//p" "$f"; fi
    done | head -n1
}

# bench/hub_engines.py in the background until its FILE is written; its pid in $started.
start_helper() {
    local file=$1
    shift
    rm -f "$file"
    /usr/bin/python3 "$root/bench/hub_engines.py" "$file" "$@" 2>"$file.err" &
    started=$!
    for _ in $(seq 1200); do
        [[ -f $file ]] && return 0
        kill -0 "$started" 2>/dev/null || break
        sleep 0.1
    done
    echo "the servers did not start ($*): $(cat "$file.err")" >&2
    exit 1
}

# A node with a fresh --data and any free port: its pid added to node_pids, its port in $started.
start_node() {
    local name=$1
    shift
    rm -rf "$work/$name" "$work/$name.out" "$work/$name.err"
    # Every simulated page comes from 127.0.0.1 (behind nginx too): past the default limit.
    NO_COLOR=1 "$hub" --data "$work/$name/data" --host 127.0.0.1 --port 0 --per-address 100000 "$@" \
        >"$work/$name.out" 2>"$work/$name.err" &
    node_pids+=($!)
    started=
    for _ in $(seq 300); do
        # (The file is made as the node's process starts.)
        started=$(sed -n 's/.*serving on port \([0-9]*\).*/\1/p' "$work/$name.out" 2>/dev/null | head -n1) || true
        [[ -n $started ]] && return 0
        kill -0 "${node_pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    echo "demos-hub did not start: $(cat "$work/$name.err")" >&2
    exit 1
}

# The form's servers for a step of $1 students; sets port (the students'), teacher_port and
# measured (hub_load's --hub-pid and --engine options).
runs=0
start_stack() {
    local students=$1
    local store=()
    if [[ $form != sqlite ]]; then
        runs=$((runs + 1))
        db=step_$runs
        "$pgbin/psql" -X -q -d "postgresql://postgres@/postgres?$(fact postgres_query)" \
            -c "CREATE DATABASE $db" >/dev/null
        store=(--database "postgresql://postgres@/$db?$(fact postgres_query)")
        measured=(--engine "postgres=$(fact postgres_pid)")
    else
        measured=()
    fi
    if [[ $form != nodes ]]; then
        start_node a "${store[@]}"
        port=$started teacher_port=$started
    else
        start_node a "${store[@]}" --bus "$(fact nats_url)"
        teacher_port=$started
        start_node b "${store[@]}" --bus "$(fact nats_url)"
        # Two connections a student at nginx (the page's and the node's).
        start_helper "$work/nginx" nginx "$teacher_port" "$started" $((2 * students + 64))
        nginx_sup=$started
        port=$(fact nginx_port)
        measured+=(--engine "nats=$(fact nats_pid)" --engine "nginx=$(fact nginx_pid)")
    fi
    local pid
    for pid in "${node_pids[@]}"; do measured+=(--hub-pid "$pid"); done
}

# One run on fresh servers: prints hub_load's key=value line (exit status kept in run_ok).
run_load() {
    local students=$1 size=$2 w=$3 m=$4 pid
    start_stack "$students"
    run_ok=0
    line=$("$load" --port "$port" --teacher-port "$teacher_port" --students "$students" --class-size "$size" \
        --warmup "$w" --measure "$m" --threads "$threads" "${measured[@]}") || run_ok=$?
    for pid in "${node_pids[@]}"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "demos-hub ended during the run: $(cat "$work"/*.err)" >&2
            run_ok=99
        fi
    done
    stop_stack
    # What the nodes said (the bus away and back, a store's error), by step.
    local name
    for name in a b; do
        if [[ -s $work/$name.err ]]; then sed "s/^/$students students, node $name: /" "$work/$name.err" >>"$log"; fi
    done
}

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p; s/^$1=\([^ ]*\).*/\1/p" <<<"$line" | head -n1; }
# One awk expression over values: calc 'EXPRESSION' -v NAME=VALUE...
calc() {
    local expr=$1
    shift
    awk "$@" "BEGIN { $expr }" </dev/null
}

# The servers that live as long as the form's run (nginx is started each step, for the nodes' ports).
case $form in
    sqlite) servers=() ;;
    postgres) servers=(postgres) ;;
    nodes) servers=(postgres nats) ;;
esac
if ((${#servers[@]})); then
    start_helper "$work/engines" "${servers[@]}"
    engines_sup=$started
fi

table=$results/hub_load_$form.md
raw=$results/hub_load_$form.raw
log=$results/hub_load_$form.log
rm -f "$log"
{
    echo "Form: $form"
    echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores, $(uname -sr)"
    echo "Load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "The stores on: $(df -T "$work" | awk 'NR == 2 { print $2 " (" $1 ")" }')"
    echo "Students at 60 frames/s (a '# t=' line and a frame line each, 120 lines/s; a 'lines' and a 'hold' message every 25 ms at most), classes of $class_size, a teacher a class watching all; warm-up ${warmup} s, measured ${measure} s, client threads $threads"
    [[ $form == nodes ]] && echo "Students through nginx (round robin over nodes A and B), teachers straight to node A"
    echo
    echo "| students | classes | load avg | line→teacher p50 / p90 / p99 / max (ms) | ack p50 / p99 (ms) | lost / twice / unacked | hub CPU (cores) | postgres / nats / nginx CPU (cores) | CPU per 1,000 lines, all / hub (ms) | client CPU (cores) | waiting for a core: hub / client (thread-s per s) | client send late p99 (ms) | hub RSS (MiB) |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
} | tee "$table"

# The CPU of the form's servers besides the hub, in cores: "-" where the form has none.
engine_cpu() { local v; v=$(field "$1_cpu"); echo "${v:--}"; }
engines_sum() { calc 'printf "%.3f", p + n + x' -v p="$(field postgres_cpu)" -v n="$(field nats_cpu)" -v x="$(field nginx_cpu)"; }

held=0 held_line=
students=$step
while ((students <= max_students)); do
    loadavg=$(cut -d' ' -f1 /proc/loadavg)
    run_load "$students" "$class_size" "$warmup" "$measure"
    echo "form=$form loadavg=$loadavg $line" >>"$raw"
    lost=$(field lost); twice=$(field twice); unacked=$(field unacked)
    # Teachers told `delayed 1`: their node lost the bus for a while.
    if (($(field delayed))); then unacked="$unacked (delayed $(field delayed))"; fi
    p99=$(field p99_ms)
    hub_cpu=$(field hub_cpu)
    [[ $form == nodes ]] && hub_cpu="$hub_cpu ($(field node_cpu | sed 's/,/ + /'))"
    # Lines a second: those sent in the measured time (every one arrived, or the step fails).
    rate=$(calc 'printf "%.1f", s / m' -v s="$(field samples)" -v m="$measure")
    per_1000=$(calc 'printf "%.1f / %.1f", (h + e) * 1e6 / r, h * 1e6 / r' \
        -v h="$(field hub_cpu)" -v e="$(engines_sum)" -v r="$rate")
    printf '| %s | %s | %s | %s / %s / %s / %s | %s / %s | %s / %s / %s | %s | %s / %s / %s | %s | %s | %s / %s | %s | %s |\n' \
        "$students" "$(field classes)" "$loadavg" "$(field p50_ms)" "$(field p90_ms)" "$p99" "$(field max_ms)" \
        "$(field ack_p50_ms)" "$(field ack_p99_ms)" "$lost" "$twice" "$unacked" "$hub_cpu" \
        "$(engine_cpu postgres)" "$(engine_cpu nats)" "$(engine_cpu nginx)" "$per_1000" \
        "$(field client_cpu)" "$(field hub_wait)" "$(field client_wait)" "$(field late_p99_ms)" \
        "$(calc 'printf "%.1f", k / 1024' -v k="$(field hub_rss_kb)")" | tee -a "$table"
    if ((run_ok != 0)); then
        echo "Stopped: a line lost, twice, changed or unacknowledged, or an error (hub_load exit $run_ok): $line" | tee -a "$table"
        break
    fi
    if calc 'exit !(p > l)' -v p="$p99" -v l="$limit_ms"; then
        echo "Stopped: p99 line→teacher ${p99} ms passed ${limit_ms} ms at $students students" | tee -a "$table"
        break
    fi
    held=$students held_line=$line
    students=$((students + step))
done

if ((held)); then
    line=$held_line
    calc 'printf "Held: %d students (p99 within %d ms, nothing lost); a student costs %.2f %% of a core in all, %.2f %% in the hub\n", n, l, (h + e) * 100 / n, h * 100 / n' \
        -v n="$held" -v l="$limit_ms" -v h="$(field hub_cpu)" -v e="$(engines_sum)" | tee -a "$table"
else
    echo "Held: not even $step students" | tee -a "$table"
fi

if ((memory)); then
    # The same 4 classes with M/5 and M students, and the same students (S, about 3M/5) in 4 and
    # in 24 classes: the first difference is M - M/5 students, the second 20 classes. M must be a
    # load the form holds: a hub that falls behind holds a backlog too.
    m=$memory_students s=$((memory_students * 3 / 5 / 24 * 24))
    cases=("$((m / 5)) $((m / 20))" "$m $((m / 4))" "$s $((s / 4))" "$s $((s / 24))")
    declare -A rss pss
    for case in "${cases[@]}"; do
        read -r n size <<<"$case"
        run_load "$n" "$size" 3 4
        echo "form=$form memory $line" >>"$raw"
        rss[$case]=$(field hub_rss_kb) pss[$case]=$(field postgres_pss_kb)
        if ((run_ok != 0)); then
            echo "memory run of $n students in classes of $size failed: $line" >&2
            rss[$case]=failed
        fi
    done
    {
        echo
        echo "| hub RSS at steady load$([[ $form == nodes ]] && echo ", both nodes") | KiB | PostgreSQL's processes (Pss, KiB) |"
        echo "|---|---|---|"
        for case in "${cases[@]}"; do
            read -r n size <<<"$case"
            echo "| $((n / size)) classes × $size students | ${rss[$case]} | ${pss[$case]:--} |"
        done
        # A failed run leaves its row "failed" and the difference over it "-".
        calc 'printf "| per student (difference of the first two / %d) | %s | |\n", n, a b ~ /failed/ ? "-" : sprintf("%.1f", (b - a) / n)' \
            -v n=$((m - m / 5)) -v a="${rss[${cases[0]}]}" -v b="${rss[${cases[1]}]}"
        calc 'printf "| per class (difference of the last two / 20) | %s | |\n", a b ~ /failed/ ? "-" : sprintf("%.1f", (b - a) / 20)' \
            -v a="${rss[${cases[2]}]}" -v b="${rss[${cases[3]}]}"
    } | tee -a "$table"
fi
echo
echo "Table written to $table"
