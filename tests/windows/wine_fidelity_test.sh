#!/usr/bin/env bash
# Same input, same pixels: every README picture scenario (docs/pictures/NAME.script, .seed,
# .stdin), every case of the frame benchmark (frames_bench --export), Lagrange interpolation over
# many seeds and regression with each of its models, run headless by the Windows build under Wine
# and by the Linux build, write pictures at many frames and traces that are equal byte for byte.
# Lagrange and regression compute in long double: equal pictures show that the Windows programs
# keep its 64-bit mantissa.
#
# Environment: WIN_BIN_DIR (the .exe files), DEMOS_FRAMES_BENCH (the bench preset's frames_bench,
# whose folder holds the Linux programs compared), WIN_SESSION (the shared Wine session, else one
# of its own).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"
frames_bench=${DEMOS_FRAMES_BENCH:-$root/build/bench/bin/frames_bench}
[[ -x $frames_bench ]] || x_fail "$frames_bench is not built (cmake --preset bench && cmake --build --preset bench --target frames_bench)"
# The Linux programs beside it: built with the same optimisation as the Windows ones.
linux_bin=$(dirname "$frames_bench")

win_start_xvfb
win_make_prefix

frames=1,2,3,4,5,10,20,50,99,100,101,102,150,200,300,400,500,516,517,518,519,520,530,550,600,616,617,end
cases=0
pictures=0
# Traces equal but for numbers one unit in the last place apart, where the C libraries' sin, cos,
# exp and log round differently (trace_ulps.py).
ulp_lines=0
ulp_cases=()

# compare NAME PROGRAM SCRIPT STDIN SEED FRAMES: one run in each build, the same files out.
compare() {
    local name=$1 program=$2 script=$3 stdin=$4 seed=$5 list=$6
    local out=$X_TMP/cases/$name
    mkdir -p "$out/linux" "$out/windows"
    local code=0
    env GFX_BACKEND=headless GFX_SCRIPT="$script" GFX_SEED="$seed" GFX_PNG_DIR="$out/linux" \
        GFX_PNG_FRAMES="$list" GFX_TRACE="$out/linux/trace.txt" \
        timeout 120 "$linux_bin/$program" <"$stdin" >"$out/linux.stdout" 2>"$out/linux.stderr" || code=$?
    win_run --timeout 120 --stdin "$stdin" --env GFX_BACKEND=headless \
        --env "GFX_SCRIPT=$(win_path "$script")" --env "GFX_SEED=$seed" \
        --env "GFX_PNG_DIR=$(win_path "$out/windows")" --env "GFX_PNG_FRAMES=$list" \
        --env "GFX_TRACE=$(win_path "$out/windows/trace.txt")" "$program.exe"
    x_expect_eq "$X_EXIT" "$code" "$name: exit code under Wine (Linux: $code; stderr: $(cat "$out/linux.stderr"))"
    [[ -s $out/linux/trace.txt ]] || x_fail "$name: the Linux run wrote no trace"
    if ! diff -r -q -x trace.txt "$out/linux" "$out/windows" >"$out/diff" 2>&1; then
        head -n 5 "$out/diff" >&2
        x_fail "$name: the Windows build's pictures differ from Linux's"
    fi
    if ! cmp -s "$out/linux/trace.txt" "$out/windows/trace.txt"; then
        local lines
        lines=$(python3 "$here/trace_ulps.py" "$out/linux/trace.txt" "$out/windows/trace.txt") ||
            x_fail "$name: the traces differ: $lines"
        ulp_lines=$((ulp_lines + lines))
        ulp_cases+=("$name")
    fi
    # The console's answers too, but for the line ends of Windows' text mode.
    if ! cmp -s "$out/linux.stdout" <(tr -d '\r' <"$X_OUT"); then
        x_fail "$name: standard output differs: $(diff "$out/linux.stdout" <(tr -d '\r' <"$X_OUT") | head -n 4)"
    fi
    cases=$((cases + 1))
    pictures=$((pictures + $(find "$out/linux" -name '*.png' | wc -l)))
    rm -rf "$out"
}

# The README pictures, with the seed make_pictures.sh gives them.
for script in "$root"/docs/pictures/*.script; do
    name=$(basename "$script" .script)
    seed=1
    [[ -f ${script%.script}.seed ]] && seed=$(cat "${script%.script}.seed")
    stdin=/dev/null
    [[ -f ${script%.script}.stdin ]] && stdin=${script%.script}.stdin
    compare "picture_$name" "$name" "$script" "$stdin" "$seed" "$frames"
done

# The frame benchmark's cases: each program in its typical and its heaviest state, with a few
# measured frames (a regression pass over 100000 pairs traces 200000 lines).
"$frames_bench" --export="$X_TMP/bench" --frames=4 >/dev/null || x_fail "frames_bench --export failed"
for dir in "$X_TMP"/bench/*/; do
    seed=$(cat "$dir/seed")
    compare "bench_$(basename "$dir")" "$(cat "$dir/program")" "$dir/script" "$dir/stdin" "${seed:-1}" "$frames"
done

# Lagrange interpolation: a pass per seed, each seed from the script, a picture of each pass.
seeds=60
{
    for ((s = 1; s <= seeds; s++)); do echo "seed $((s * 7919))"; done
    for ((s = 1; s < seeds; s++)); do echo "0 0 0 : 32"; done
    echo "0 0 0 : 27"
} >"$X_TMP/lagrange.script"
compare lagrange_seeds lagrange_interpolation "$X_TMP/lagrange.script" /dev/null 1 "$(seq -s, 1 "$seeds"),end"

# Regression: each of its five models, over few pairs and many, a new sample per key.
passes=8
{
    for ((p = 1; p < passes; p++)); do echo "0 0 0 : 32"; done
    echo "0 0 0 : 27"
} >"$X_TMP/regression.script"
for model in 1 2 3 4 5; do
    for count in 12 200; do
        printf '%s\n%s\n' "$model" "$count" >"$X_TMP/regression.stdin"
        compare "regression_${model}_$count" regression "$X_TMP/regression.script" \
            "$X_TMP/regression.stdin" $((model * 1000 + count)) "$(seq -s, 1 "$passes"),end"
    done
done

if ((ulp_lines > 0)); then
    x_note "traces equal but for $ulp_lines lines with a number one unit in the last place apart (sin, cos, exp, log), in ${ulp_cases[*]}"
fi
echo "wine_fidelity: $cases cases, $pictures pictures equal to the Linux build's, and the traces"
