#!/usr/bin/python3
"""The desktop programs' peak memory: every case of bench/frames_bench run headless, once, and
the peak resident set size of its process (the kernel's maxrss, as wait4 reports it).

    /usr/bin/python3 bench/peak_rss.py BIN_DIR CASES_DIR

CASES_DIR is what `frames_bench --export=DIR` writes. Prints a Markdown table.
"""

import os
import subprocess
import sys

BUDGET_MB = 30


def read(path):
    return open(path, encoding="utf-8").read().strip() if os.path.exists(path) else ""


def peak_rss_kb(bin_dir, case_dir):
    env = dict(os.environ, GFX_BACKEND="headless", GFX_SCRIPT=os.path.join(case_dir, "script"))
    seed = read(os.path.join(case_dir, "seed"))
    if seed:
        env["GFX_SEED"] = seed
    program = os.path.join(bin_dir, read(os.path.join(case_dir, "program")))
    with open(os.path.join(case_dir, "stdin"), "rb") as stdin:
        child = subprocess.Popen([program], stdin=stdin, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise RuntimeError(f"{case_dir}: exit code {child.returncode}")
    return usage.ru_maxrss  # kilobytes on Linux


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    bin_dir, cases_dir = sys.argv[1:]
    print(f"| program | state | peak RSS, MB | budget {BUDGET_MB} MB |")
    print("|---|---|--:|---|")
    status = 0
    for name in sorted(os.listdir(cases_dir)):
        case_dir = os.path.join(cases_dir, name)
        program = read(os.path.join(case_dir, "program"))
        state = read(os.path.join(case_dir, "state"))
        try:
            mb = peak_rss_kb(bin_dir, case_dir) / 1024
        except RuntimeError as e:
            print(e, file=sys.stderr)
            print(f"| `{program}` | {state} | not run | |")
            status = 1
            continue
        verdict = "met" if mb <= BUDGET_MB else "**not met**"
        print(f"| `{program}` | {state} | {mb:.1f} | {verdict} |")
    return status


if __name__ == "__main__":
    sys.exit(main())
