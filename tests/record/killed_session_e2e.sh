#!/usr/bin/env bash
# A session killed outright (SIGKILL: nothing of the process runs again, as Windows' "End
# process") keeps what it wrote: each values line and each recorded frame is with the system as
# soon as it is made, the run of equal frames at rest included, which is written over itself as
# it grows. So the files show the session while it runs, and after the kill the recording replays
# to the window's last picture and its replay writes the very values the killed session wrote.
# (The signals that can be caught are written out before the end: record_replay_e2e.sh.)
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
# shellcheck source-path=SCRIPTDIR source=../support/killed_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/killed_session.sh"
x_start_xvfb

rec=$X_TMP/killed.rec
values=$X_TMP/killed.values
GFX_RECORD=$rec GFX_VALUES=$values e2e_launch bezier_eight
win=$(x_wait_window "${PROGRAM_CAPTION[bezier_eight]}")
x_wait_drawn "$win" "$X_TMP/drawn.png"
killed_session_drive "$win" "$rec" "$values" "$X_TMP/last.png"
x_signal KILL
x_wait_exit
x_expect_eq "$X_EXIT" 137 "bezier_eight ended by SIGKILL (128 + 9)"
killed_session_check "$rec" "$values" "$X_TMP/last.png" "$DEMO_BIN_DIR"
echo "killed_session: OK"
