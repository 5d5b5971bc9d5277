#!/usr/bin/env bash
# The one Xvfb and Wine prefix of a run of the Wine tests (ctest's fixture wine_session, and its
# end wine_session_end): made once, in WIN_SESSION, shared by every wine_*_test.sh and
# wine_*_e2e.sh, which then run one at a time.
#   tests/windows/wine_session.sh start|stop
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=${WIN_SESSION:?WIN_SESSION names the session folder}
unset WIN_SESSION  # the kit would look for the session being made
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"
case ${1:-} in
    start) win_session_start "$dir" ;;
    stop) win_session_stop "$dir" ;;
    *) x_fail "usage: wine_session.sh start|stop" ;;
esac
