#!/usr/bin/env bash
# Keys on other keyboard layouts, as the program reads them: every key that types a character
# queues a byte ('?' for one Latin-1 lacks), also with AltGr, Alt+letter goes by the key's
# position, Ctrl by the layout's letter. And the Shift and Ctrl bits of the mouse follow the keyboard even when the
# keys went down while another window had the focus.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lib=${E2E_LIB:-}
[[ -f $lib ]] || lib=$here/../e2e/lib.sh
# shellcheck source=../e2e/lib.sh
source "$lib"
command -v setxkbmap >/dev/null || e2e_fail "setxkbmap is missing; install x11-xkb-utils"

e2e_start_xvfb
e2e_launch window_probe
e2e_wait_window PROBA
e2e_wait_output ready

# X keycodes name positions on the keyboard (evdev): 34 the key right of P, 35 the next one,
# 51 the one above Enter, 47 and 48 right of L, 40 D, 54 C, 24 Q.
layout() { setxkbmap "$@" || e2e_fail "setxkbmap $* failed"; }
from=$(e2e_line_count)
layout -layout ro -variant std
e2e_key 34 35 51 47 48   # ă î â ș ț
layout -layout ru
e2e_key 40 alt+40 ctrl+54  # в, Alt+(D key), Ctrl+(C key)
layout -layout fr
e2e_key alt+24 ctrl+24  # the A key of AZERTY, at Q's place
layout -layout us
e2e_key EuroSign
e2e_key Return
e2e_wait_output "key 13"
keys=$(e2e_lines_from "$from" | grep '^key ' | cut -d' ' -f2 | xargs)
e2e_expect_eq "$keys" "63 238 226 63 63 63 0 32 3 0 16 1 63 13" "key bytes on other layouts"

# --- AltGr (keycode 108, the right Alt) types the character of the key's third level, its
# Latin-1 byte or '?'; it is no Alt combination. Where the right Alt is Alt itself (us), it is.
altgr() { for k in "$@"; do e2e_x keydown 108 key "$k" keyup 108; done; }
e2e_mark
from=$(e2e_line_count)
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
e2e_key alt+d Return
e2e_wait_output "key 13"
keys=$(e2e_lines_from "$from" | grep '^key ' | cut -d' ' -f2 | xargs)
e2e_expect_eq "$keys" "63 63 63 63 64 123 91 93 125 92 64 63 63 0 32 0 32 13" "key bytes typed with AltGr"

# --- Alt and Ctrl with keys that are no letters: each a key (see input/key_translate.hpp).
combinations=(alt+1 alt+0 alt+space alt+minus alt+bracketleft ctrl+space ctrl+bracketleft ctrl+3 ctrl+slash)
e2e_mark
from=$(e2e_line_count)
e2e_key "${combinations[@]}" Return
e2e_wait_output "key 13"
keys=$(e2e_lines_from "$from" | grep '^key ' | cut -d' ' -f2 | xargs)
e2e_expect_eq "$keys" "0 120 0 129 32 0 130 0 26 32 27 51 47 13" "key bytes of Alt and Ctrl combinations"

# --- Shift held down while the root window has the focus, the pointer outside this window: the
# window sees no key event, only the pointer coming in with Shift held.
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
e2e_mouse_move 900 700
e2e_x windowfocus "$root"
e2e_mark
e2e_key_down shift
e2e_mouse_move 120 80
e2e_wait_output "mouse 120 80 8"
e2e_key_up shift
e2e_mouse_move 121 80
e2e_wait_output "mouse 121 80 0"
e2e_key_down ctrl
e2e_button_down 1
e2e_wait_output "mouse 121 80 17"
e2e_button_up 1
e2e_wait_output "mouse 121 80 16"
e2e_key_up ctrl
e2e_mouse_move 122 80
e2e_wait_output "mouse 122 80 0"

e2e_x windowfocus --sync "$E2E_WIN"
e2e_key q
e2e_wait_exit 10
e2e_expect_eq "$E2E_EXIT" 0 "exit code"

# --- "Any key" is any key: bezier_eight ends on ă of a Romanian keyboard, bezier_curve on each
# combination and on a character typed with AltGr.
layout -layout ro -variant std
e2e_launch bezier_eight
e2e_wait_window "${E2E_CAPTION[bezier_eight]}"
sleep 0.3
e2e_key 34
e2e_wait_exit 10
e2e_expect_eq "$E2E_EXIT" 0 "bezier_eight's exit code after a-breve"
layout -layout us
for keys in alt+1 alt+space alt+minus ctrl+space ctrl+bracketleft "altgr 26"; do
    [[ $keys == "altgr 26" ]] && layout -layout de
    e2e_launch bezier_curve
    e2e_wait_window "${E2E_CAPTION[bezier_curve]}"
    sleep 0.3
    if [[ $keys == altgr* ]]; then altgr "${keys#altgr }"; else e2e_key "$keys"; fi
    e2e_wait_exit 10
    e2e_expect_eq "$E2E_EXIT" 0 "bezier_curve's exit code after $keys"
done
echo "keyboard layouts e2e: ok"
