#!/usr/bin/env bash
# The class hub's unit tests built for Windows (hub_tests.txt of the windows build lists them),
# each run under Wine to its end: the store on SQLite built from Debian's source (its write-ahead
# log, a folder named past the ANSI code page), libsodium's random codes and key hashes, the
# QR codes of the mingw libqrencode parsed back to their matrices, the
# protocol, the command line with the data folder under %LOCALAPPDATA%, the addresses read by
# GetAdaptersAddresses, and the store's writer thread on winpthreads; then the hub's --help in
# Romanian and English.
#
# Environment: WIN_BUILD_DIR (the windows build folder), WIN_SESSION.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"
build=${WIN_BUILD_DIR:-$root/build/windows}
list=$build/hub_tests.txt
[[ -s $list ]] || x_fail "no $list: the windows build has not made the hub's tests"
mapfile -t tests <"$list"

win_start_xvfb
win_make_prefix

for name in "${tests[@]}"; do
    [[ -n $name ]] || continue
    # GoogleTest's own colours off: the output is read in a log.
    win_run --timeout 300 --env GTEST_COLOR=no "$name.exe"
    if [[ $X_EXIT != 0 ]]; then
        tr -d '\r' <"$X_OUT" | grep -v '^\[       OK \]' | tail -n 60 >&2
        tr -d '\r' <"$X_ERR" | tail -n 20 >&2
        x_fail "$name.exe under Wine: exit code $X_EXIT (its failures above)"
    fi
    passed=$(tr -d '\r' <"$X_OUT" | sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p')
    [[ -n $passed ]] || x_fail "$name.exe under Wine ended with 0 but reported no passed tests"
    x_note "$name.exe: $passed tests passed under Wine"
done

# The hub's terminal in the reader's language: its catalogs are compiled in (Windows has no
# gettext), chosen as gettext chooses (LANGUAGE first); the prefix's own locale is C, so English.
for case in "ro|Utilizare: demos-hub|(implicit %LOCALAPPDATA%" \
            "de|Usage: demos-hub|(default %LOCALAPPDATA%" \
            "|Usage: demos-hub|(default %LOCALAPPDATA%"; do
    IFS='|' read -r language first windows_part <<<"$case"
    env_args=()
    [[ -n $language ]] && env_args=(--env "LANGUAGE=$language")
    win_run "${env_args[@]}" demos-hub.exe --help
    x_expect_eq "$X_EXIT" 0 "demos-hub.exe --help (LANGUAGE=${language:-unset}): exit code"
    out=$(tr -d '\r' <"$X_OUT")
    [[ $(head -n 1 <<<"$out") == "$first"* ]] ||
        x_fail "demos-hub.exe --help with LANGUAGE=${language:-unset} begins: $(head -n 1 <<<"$out")"
    grep -qF -- "$windows_part" <<<"$out" ||
        x_fail "demos-hub.exe --help with LANGUAGE=${language:-unset} lacks '$windows_part'"
done
x_note "demos-hub.exe speaks Romanian with LANGUAGE=ro, English otherwise"
