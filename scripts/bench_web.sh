#!/usr/bin/env bash
# The browser build's speed beside the desktop's, from one run: builds the bench preset (the
# desktop, Release) and the web preset, runs frames_bench on the desktop, then every one of its
# cases in headless Chromium (bench/browser_bench.py), each page's start and its download size.
# Prints the tables and writes them to RESULTS_DIR (default: build/bench/results/).
# Usage: scripts/bench_web.sh [RUNS]     (browser runs per case, default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/bench
results=${RESULTS_DIR:-$build/results}
runs=${1:-3}

scripts/deps.sh all
cmake --preset bench >/dev/null
cmake --build "$build" -j2 --target frames_bench
cmake --preset web >/dev/null
cmake --build --preset web -j2
mkdir -p "$results"
cases=$(mktemp -d)
trap 'rm -rf "$cases"' EXIT
{
    echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores, $(uname -sr); $(/usr/lib/chromium/chromium --version 2>/dev/null)"
    echo "Load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$results/machine_web.txt"
"$build/bin/frames_bench" --table="$results/frames.md"
"$build/bin/frames_bench" --export="$cases" --frames=auto
/usr/bin/python3 bench/browser_bench.py build/web/site "$cases" "$results/frames.md" \
    build/web/programs.tsv "$runs" |
    tee "$results/browser.md"
echo
echo "Tables written to $results"
