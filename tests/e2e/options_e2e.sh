#!/usr/bin/env bash
# `palvora --options` on a real X server. With no resident copy the Break options window opens
# on its own, Escape cancels without writing, OK stores the options, and the command exits 0
# when the window closes. With a resident copy running, the command exits 0 at once and the
# resident copy opens its own window (one, however often asked).
# Usage: options_e2e.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
palvora=$1

e2e_init
start_xvfb
start_openbox

mkdir -p "$XDG_CONFIG_HOME/palvora"
ini=$XDG_CONFIG_HOME/palvora/Palvora.ini
log=$E2E_TMP/palvora.log

# The title starts with "Break options"; the program's name may follow it.
options_windows() { xdotool search --onlyvisible --name '^Break options' 2>/dev/null; }
options_window() { options_windows | head -n1 | grep .; }
options_gone() { ! options_window; }
count_options_windows() { options_windows | wc -l; }
# Keys go to the window: Return is OK, Escape is Cancel. The window is gone before the key is
# released, which xdotool reports as an X error and then leaves the key down; held down, it
# would repeat into every window opened later. Hence the separate release.
options_keys() {
  local w
  w=$(options_window) || return 1
  xdotool key --window "$w" "$@" 2>/dev/null
  xdotool keyup "$@" 2>/dev/null
  return 0
}
settings_visible() { xdotool search --onlyvisible --name '^Palvora 1.0 release 2$' >/dev/null 2>&1; }

# No resident copy: the window of its own.
write_file "$ini" '[PROGRAM]\nHoldLimit=30\n'
spawn "$palvora" --options 2>>"$log"
alone=$!
check "without a resident copy the window opens on its own" wait_for 30 options_window
check "it shows no settings window" eval '! settings_visible'
options_keys Escape
wait_exit 30 "$alone"
check "Escape closes it and the command exits with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
check "Cancel wrote nothing" test "$(cat "$ini")" = "$(printf '[PROGRAM]\nHoldLimit=30')"

spawn "$palvora" --options 2>>"$log"
alone=$!
check "the window opens again" wait_for 30 options_window
options_keys Return
wait_exit 30 "$alone"
check "OK closes it and the command exits with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
check "OK stored every key, the shown values unchanged" \
  eval 'grep -qx "HoldLimit=30" "$ini" && grep -qx "PreBreakNotice=30" "$ini" && grep -qx "DayStart=06:00" "$ini"'

# A resident copy: it opens the window, the command only asks. Without a tray host it shows
# its settings window at start, by which time it listens for notices.
spawn "$palvora" 2>>"$log"
resident=$!
check "the resident copy is up" wait_for 30 settings_visible
"$palvora" --options 2>>"$log" &
asker=$!
wait_exit 30 "$asker"
check "with a resident copy the command exits with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
check "the resident copy's window opens" wait_for 30 options_window
check "the window is the resident copy's" \
  eval 'test "$(xdotool getwindowpid "$(options_window)")" = "$resident"'
"$palvora" --options 2>>"$log" &
asker=$!
wait_exit 30 "$asker"
check "a second request exits with code 0 too (got $EXIT_CODE)" test "$EXIT_CODE" = 0
check "and leaves one window" test "$(count_options_windows)" -eq 1
options_keys Return
check "OK closes the resident copy's window" wait_for 30 options_gone
check "the resident copy runs on" kill -0 "$resident"
signal_ours -TERM "$resident"
# What the program saw and wrote, when something failed.
if [ "$E2E_FAILED" -gt 0 ]; then
  echo "--- $ini:"; cat "$ini"; echo "--- stderr:"; cat "$log"
fi
e2e_finish
