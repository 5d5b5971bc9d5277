#!/usr/bin/env bash
# Keys on other keyboard layouts, as the program reads them: every key that types a character
# queues a byte ('?' for one Latin-1 lacks), also with AltGr, Alt+letter goes by the key's
# position, Ctrl by the layout's letter. And the Shift and Ctrl bits of the mouse follow the keyboard even when the
# keys went down while another window had the focus.
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
command -v setxkbmap >/dev/null || x_fail "setxkbmap is missing; install x11-xkb-utils"

x_start_xvfb
e2e_launch window_probe
win=$(x_wait_window PROBA)
x_wait_output ready

# X keycodes name positions on the keyboard (evdev): 34 the key right of P, 35 the next one,
# 51 the one above Enter, 47 and 48 right of L, 40 D, 54 C, 24 Q.
layout() { setxkbmap "$@" || x_fail "setxkbmap $* failed"; }
from=$(x_line_count)
layout -layout ro -variant std
x_key 34 35 51 47 48   # ă î â ș ț
layout -layout ru
x_key 40 alt+40 ctrl+54  # в, Alt+(D key), Ctrl+(C key)
layout -layout fr
x_key alt+24 ctrl+24  # the A key of AZERTY, at Q's place
layout -layout us
x_key EuroSign
x_key Return
x_wait_output "key 13"
keys=$(x_lines_from "$from" | grep '^key ' | cut -d' ' -f2 | xargs)
x_expect_eq "$keys" "63 238 226 63 63 63 0 32 3 0 16 1 63 13" "key bytes on other layouts"

# --- AltGr (keycode 108, the right Alt) types the character of the key's third level, its
# Latin-1 byte or '?'; it is no Alt combination. Where the right Alt is Alt itself (us), it is.
altgr() { for k in "$@"; do x_xdotool keydown 108 key "$k" keyup 108; done; }
x_mark
from=$(x_line_count)
layout -layout ro
altgr 39 38 28 26        # ș ă ț €
layout -layout de
altgr 24 16 17 18 19 20  # @ { [ ] } \
layout -layout fr
altgr 19 26              # @ €
layout -layout pl
altgr 38                 # ą
layout -layout us
altgr 40                 # the right Alt of a US keyboard: Alt+D
x_key alt+d Return
x_wait_output "key 13"
keys=$(x_lines_from "$from" | grep '^key ' | cut -d' ' -f2 | xargs)
x_expect_eq "$keys" "63 63 63 63 64 123 91 93 125 92 64 63 63 0 32 0 32 13" "key bytes typed with AltGr"

# --- Alt and Ctrl with keys that are no letters: each a key (see input/key_translate.hpp).
combinations=(alt+1 alt+0 alt+space alt+minus alt+bracketleft ctrl+space ctrl+bracketleft ctrl+3 ctrl+slash)
x_mark
from=$(x_line_count)
x_key "${combinations[@]}" Return
x_wait_output "key 13"
keys=$(x_lines_from "$from" | grep '^key ' | cut -d' ' -f2 | xargs)
x_expect_eq "$keys" "0 120 0 129 32 0 130 0 26 32 27 51 47 13" "key bytes of Alt and Ctrl combinations"

# --- Shift held down while the root window has the focus, the pointer outside this window: the
# window sees no key event, only the pointer coming in with Shift held.
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
x_mouse_move "$win" 900 700
x_xdotool windowfocus "$root"
x_mark
x_key_down shift
x_mouse_move "$win" 120 80
x_wait_output "mouse 120 80 8"
x_key_up shift
x_mouse_move "$win" 121 80
x_wait_output "mouse 121 80 0"
x_key_down ctrl
x_button_down 1
x_wait_output "mouse 121 80 17"
x_button_up 1
x_wait_output "mouse 121 80 16"
x_key_up ctrl
x_mouse_move "$win" 122 80
x_wait_output "mouse 122 80 0"

x_xdotool windowfocus --sync "$win"
x_key q
x_wait_exit
x_expect_eq "$X_EXIT" 0 "exit code"

# --- "Any key" is any key: bezier_eight ends on ă of a Romanian keyboard, bezier_curve on each
# combination and on a character typed with AltGr.
layout -layout ro -variant std
e2e_launch bezier_eight
win=$(x_wait_window "${PROGRAM_CAPTION[bezier_eight]}")
x_wait_drawn "$win" "$X_TMP/drawn.png"
x_key 34
x_wait_exit
x_expect_eq "$X_EXIT" 0 "bezier_eight's exit code after a-breve"
layout -layout us
for keys in alt+1 alt+space alt+minus ctrl+space ctrl+bracketleft "altgr 26"; do
    [[ $keys == "altgr 26" ]] && layout -layout de
    e2e_launch bezier_curve
    win=$(x_wait_window "${PROGRAM_CAPTION[bezier_curve]}")
    x_wait_drawn "$win" "$X_TMP/drawn.png"
    if [[ $keys == altgr* ]]; then altgr "${keys#altgr }"; else x_key "$keys"; fi
    x_wait_exit
    x_expect_eq "$X_EXIT" 0 "bezier_curve's exit code after $keys"
done
echo "keyboard layouts e2e: ok"
