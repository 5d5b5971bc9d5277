#!/usr/bin/python3
"""Two or more builds of the site, timed against each other in the same browser: each round
plays every case once in each site in turn, so that the machine's drift (a shared machine's
frame times move by a fifth within the hour) falls on every site alike. The way to judge a speed
change; bench/browser_bench.py gives the tables of one build.

    /usr/bin/python3 bench/browser_ab.py CASES_DIR CASE[,CASE...] ROUNDS SITE_DIR SITE_DIR... [--rate=R]

CASES_DIR is what `frames_bench --export=DIR --frames=auto` writes; a SITE_DIR a web build's
site (build/web/site, or a copy of an older one); --rate slows the CPU as browser_bench does.
Prints, per case and site, the median and the least ms per frame over the rounds; each case is
first played once untimed in each site (see browser_bench.warm).
"""

import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402
import browser_bench  # noqa: E402


def main():
    rate = 1.0
    args = []
    for a in sys.argv[1:]:
        if a.startswith("--rate="):
            rate = float(a[len("--rate="):])
        else:
            args.append(a)
    if len(args) < 4:
        sys.exit(__doc__)
    cases, names, rounds, sites = args[0], args[1].split(","), int(args[2]), args[3:]
    servers = [browser.serve(site, cases) for site in sites]
    driver = browser.browser(tempfile.mkdtemp() + "/profile")
    driver.set_script_timeout(600)
    times = {(n, s): [] for n in names for s in sites}
    try:
        for n in names:
            for _, base in servers:
                browser_bench.warm(driver, base, os.path.join(cases, n), n)
        for _ in range(rounds):
            for n in names:
                for (_, base), site in zip(servers, sites):
                    ms, _ = browser_bench.timed(driver, base, os.path.join(cases, n), n, 1, rate)
                    times[(n, site)].append(ms)
    finally:
        driver.quit()
        for server, _ in servers:
            server.shutdown()
    print(f"ms per frame, {rounds} rounds" + (f", CPU slowed {rate:g} times" if rate != 1 else ""))
    for n in names:
        for site in sites:
            t = times[(n, site)]
            print(f"{n:40s} {site:40s} median {statistics.median(t):8.3f}  least {min(t):8.3f}")


if __name__ == "__main__":
    main()
