#!/usr/bin/env bash
# The keyboard during a break on a real X server: the break takes it from the program the
# person was typing into, so that nothing typed during the break lands there; Escape in the
# first two seconds is swallowed, Escape after them ends the break (exit code 0, long before
# its length), and afterwards the keyboard is the other program's again.
# Usage: keys_e2e.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
palvora=$1

e2e_init
start_xvfb
start_openbox

picture_folder
solid_jpeg "$pics/a.jpg" 800x600 '#ff0000'
# A long break: ending it by its own clock would prove nothing about Escape.
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=120\ntmrChangePicture=60\n' "$pics"

# xev stands for the program the person types into: it logs every key it is given.
xevlog=$E2E_TMP/xev.log
spawn stdbuf -oL xev -name keysholder -geometry 300x100+50+900 -event keyboard >"$xevlog"
# Fails while there is no such window (a pipe into head would not).
first_window() { local w; w=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n1); [ -n "$w" ] && echo "$w"; }
holder_window() { first_window --name '^keysholder$'; }
wait_for 30 holder_window || { echo "xev did not map"; exit 1; }
holder=$(holder_window)
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Asked again until it holds: openbox ignores the request while it has not yet taken the new
# window under its management.
activate_holder() { xdotool windowactivate "$holder" 2>/dev/null; active_is "$holder"; }
wait_for 30 activate_holder || { echo "xev did not get the focus"; exit 1; }
# Key presses xev logged, Escape apart: Escapes sent to end the break may come just after it.
xev_keys() { grep -A2 '^KeyPress event' "$xevlog" | grep 'keysym'; }
presses() { xev_keys | grep -vc ', Escape)'; }
escapes() { xev_keys | grep -c ', Escape)'; }
more_presses_than() { [ "$(presses)" -gt "$1" ]; }
# The test bed itself: typed keys reach xev while no break runs.
xdotool type --delay 50 "before"
check "keys typed before the break reach the other program" eventually 30 more_presses_than 0

show_window() { first_window --classname palvora; }
# Focus given by the window manager, or a grab where it refused: either way the log says so.
has_keyboard() { grep -q -e 'the break has the keyboard focus' -e 'keyboard grabbed' "$log"; }
first_escape_seen() { grep -q 'Escape at [0-9]* ms' "$log"; }
# The first Escape is sent as soon as the break has the keyboard. A machine too busy to get
# it there within the break's first two seconds cannot show the grace: then that break has
# ended, and another one is started.
for attempt in 1 2 3; do
  log=$E2E_TMP/show$attempt.log
  start=$SECONDS
  QT_LOGGING_RULES="palvora.*=true" "$palvora" ShowTime 2>"$log" &
  show_pid=$!
  E2E_PIDS+=($show_pid)
  wait_for 30 has_keyboard || break
  before=$(presses)
  escapes_before=$(escapes)
  xdotool key Escape
  wait_for 30 first_escape_seen || break
  grep -q 'Escape at [0-9]* ms: swallowed in the first seconds' "$log" && break
  echo "  note: the first Escape came too late ($(grep -o 'Escape at [0-9]* ms' "$log" | head -n1)); another break"
  [ "$attempt" -lt 3 ] && wait_exit 30 "$show_pid"
done

check "the break takes the keyboard" has_keyboard
grep -q 'keyboard grabbed' "$log" && echo "  note: the window manager refused the focus; the keyboard is grabbed"
win=$(show_window)
check "the break window is the active one" active_is "$win"
check "an Escape in the first seconds arrives and is swallowed" \
  grep -q 'Escape at [0-9]* ms: swallowed in the first seconds' "$log"
check "an Escape in the first seconds does not end the break" kill -0 "$show_pid"
check "nor does it reach the other program" test "$(escapes)" -eq "$escapes_before"

xdotool type --delay 50 "typed during the break"
check "typing during the break is swallowed by it" eventually 30 grep -q 'a key at [0-9]* ms: swallowed' "$log"

# Escape again and again until the break ends: every one in the first two seconds is
# swallowed, the first one after them ends the break.
ended() { grep -q 'ms: ends the break' "$log"; }
escape_ends() { ended || { xdotool key Escape; ended; }; }
check "a later Escape ends the break" eventually 60 escape_ends
wait_exit 30 "$show_pid"
elapsed=$((SECONDS - start))
check "the show exits with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
check "the show ended well before its 120 seconds (took ${elapsed}s)" test "$elapsed" -lt 100
ended_at=$(sed -n 's/.*Escape at \([0-9]*\) ms: ends the break.*/\1/p' "$log" | head -n1)
check "the Escape that ended it came after two seconds (at ${ended_at:-no} ms)" \
  test "${ended_at:-0}" -ge 2000
check "no key reached the other program during the break ($before before, $(presses) after)" \
  test "$(presses)" -eq "$before"

# The break is over: the keyboard is the other program's again.
check "the focus is back with the other program" eventually 30 active_is "$holder"
after=$(presses)
xdotool type --delay 50 "after"
check "keys typed after the break reach the other program" eventually 30 more_presses_than "$after"
e2e_finish
