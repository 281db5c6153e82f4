#!/usr/bin/env bash
# The resident program steered from outside on X11 (Xvfb + openbox) with a private session
# bus: every request of the command line and of org.palvora.Palvora1 (control_lib.sh).
# Usage: control_e2e.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/control_lib.sh"
palvora=$1

e2e_init
start_xvfb
start_openbox
picture_folder
solid_jpeg "$pics/a.jpg" 640x480 '#ff0000'
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrAlarmBetween=30\ntmrShowDuration=15\nShortBreakSeconds=10\nAwayAfter=0\n' "$pics"

start_private_bus

# The picture fills the screen, well away from the gauge and the name label.
break_on_screen() { screen_shows "$E2E_TMP/shot.png" 960 540 255 0 0; }
break_shown() { screen_comes_to_show 30 "$E2E_TMP/shot.png" 960 540 255 0 0; }
break_gone() { E2E_STEP=1 eventually 60 eval '! break_on_screen'; }

control_checks "$palvora"

# ---- --history: the running copy's window, else one of its own ----
history_windows() { xdotool search --onlyvisible --name '^Break history' 2>/dev/null; }
history_window() { history_windows | head -n1 | grep .; }
history_gone() { ! history_window; }
spawn "$palvora" 2>"$E2E_TMP/history-resident.log"
resident=$!
check "the resident copy is up again" eventually 30 "$palvora" --status
ask --history
check "--history with a resident copy exits 0 (got $RC: $ERR)" test "$RC" = 0
check "the resident copy's history window opens" eventually 30 history_window
check "the window is the resident copy's" \
  eval 'test "$(xdotool getwindowpid "$(history_window)")" = "$resident"'
ask --history
check "asked again, one window still ($(history_windows | wc -l))" test "$(history_windows | wc -l)" = 1
wmctrl -i -c "$(history_window)"
check "the window closes, the resident copy runs on" eval 'wait_for 20 history_gone && ours "$resident"'
signal_ours -TERM "$resident"
wait_exit 30 "$resident"
check "the resident copy ends on SIGTERM with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
spawn "$palvora" --history 2>"$E2E_TMP/history-alone.log"
alone=$!
check "without a resident copy the window opens on its own" eventually 30 history_window
check "it is that command's own" eval 'test "$(xdotool getwindowpid "$(history_window)")" = "$alone"'
wmctrl -i -c "$(history_window)"
wait_exit 30 "$alone"
check "closing it ends the command with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
e2e_finish
