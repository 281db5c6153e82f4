#!/usr/bin/env bash
# A break and the resident program on Wayland: Weston with two outputs, nested in a private X
# server. The break covers both outputs whole, Weston's panel included, and ends with exit code
# 0; the resident program starts without Qt's warning about the X11 tray signal.
# Exit code 77 (skipped) only when Weston itself cannot start here.
# Usage: wayland_e2e.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/control_lib.sh"
palvora=$1

command -v weston >/dev/null && command -v weston-screenshooter >/dev/null || {
  echo "SKIP: weston is not installed (scripts/setup installs it)"; exit 77; }

e2e_init
start_xvfb

# Two outputs of 800x600. weston-screenshooter lays them side by side in one picture: output
# 0 at x 0..799, output 1 at x 800..1599.
out_w=800 out_h=600
socket=palvora-e2e-$$
# Weston speaks Wayland; the program must not fall back to the X server underneath.
spawn weston --backend=x11-backend.so --use-pixman --output-count=2 --width=$out_w \
  --height=$out_h --socket="$socket" --idle-time=0 --debug >"$E2E_TMP/weston.log" 2>&1
E2E_HELPERS[weston]=$!
export WAYLAND_DISPLAY=$socket

# Screenshots are polled once a second (see wait_for in lib.sh).
slowly() { E2E_STEP=1 "$@"; }

shots=$E2E_TMP/shots
mkdir -p "$shots"
# shoot <png>: a screenshot of every output through Weston's debug protocol. The client
# writes a time-stamped file into its working directory; that file is moved to <png>.
shoot() {
  local made
  rm -f "$shots"/wayland-screenshot-*.png
  (cd "$shots" && timeout 30 weston-screenshooter) >/dev/null 2>&1 || return 1
  made=$(ls "$shots"/wayland-screenshot-*.png 2>/dev/null | head -n1)
  [ -n "$made" ] && mv -f "$made" "$1"
}
# The desktop is up when a screenshot shows the panel's dark bar on both outputs.
desktop_up() {
  shoot "$E2E_TMP/desktop.png" && pixel_near "$E2E_TMP/desktop.png" 700 10 41 39 38 16 \
    && pixel_near "$E2E_TMP/desktop.png" 1500 10 41 39 38 16
}
weston_gone() { ! ours "${E2E_HELPERS[weston]}"; }
desktop_up_or_weston_gone() { desktop_up || weston_gone; }
slowly wait_for 60 desktop_up_or_weston_gone
if ! desktop_up; then
  if weston_gone; then
    echo "SKIP: weston cannot start on this machine:"; cat "$E2E_TMP/weston.log"; exit 77
  fi
  echo "weston runs but its desktop did not come up:"; cat "$E2E_TMP/weston.log"
  desktop_up
  exit 1
fi
export QT_QPA_PLATFORM=wayland

picture_folder
solid_jpeg "$pics/a.jpg" 800x600 '#ff0000'
# Thirty seconds leave a busy machine time for a few screenshots of every output.
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=30\ntmrChangePicture=30\n' "$pics"

# ---- A break covers every output, panels included --------------------------------------
log=$E2E_TMP/show.log
QT_LOGGING_RULES="palvora.*=true" "$palvora" ShowTime 2>"$log" &
show_pid=$!
E2E_PIDS+=($show_pid)
check "the picture is logged" eventually 30 grep -q "showing $pics/a.jpg" "$log"

# The picture has the output's size and fills it; the gauge and Close sit at the top left and
# the name label at the bottom left, so the points read stay clear of them (and of the
# pointer, which Weston parks near 100,110).
shot=$E2E_TMP/show.png
shows_first() { shoot "$shot" && pixel_near "$shot" 400 300 255 0 0; }
check "the picture is on the first output" slowly eventually 30 shows_first
check "the first output's panel is covered" pixel_near "$shot" 700 10 255 0 0
check "the first output's top right corner" pixel_near "$shot" 797 2 255 0 0
check "the first output's bottom right corner" pixel_near "$shot" 797 597 255 0 0
shows_second() { shoot "$shot" && pixel_near "$shot" 1200 300 255 0 0; }
check "the picture is on the second output" slowly eventually 20 shows_second
check "the second output's panel is covered" pixel_near "$shot" 1500 10 255 0 0
check "the second output's top left corner" pixel_near "$shot" 802 2 255 0 0
check "the second output's bottom right corner" pixel_near "$shot" 1597 597 255 0 0

wait_exit 90 "$show_pid"
check "the show exits with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
check "the desktop is back after the show" slowly eventually 30 desktop_up

# ---- A short eye break: over the outputs too, and over by itself --------------------------
QT_LOGGING_RULES="palvora.*=true" "$palvora" ShowTime short 10 2>"$log" &
show_pid=$!
E2E_PIDS+=($show_pid)
check "a short break covers the first output" slowly eventually 30 shows_first
check "and the second" slowly eventually 20 shows_second
wait_exit 60 "$show_pid"
check "it ends by itself (exit $EXIT_CODE)" test "$EXIT_CODE" = 0
check "the desktop is back after it" slowly eventually 30 desktop_up

# ---- The resident program starts without the X11 tray warning ---------------------------
# No session bus here, so no tray host: the settings window is the way in. Its notice socket
# is made once the tray controller is built, after the tray icon was or was not shown.
rlog=$E2E_TMP/resident.log
spawn "$palvora" 2>"$rlog"
resident_pid=$!
check "the resident program is up" eventually 30 test -S "$XDG_RUNTIME_DIR/palvora/palvora.socket"
# A second start asks the first to show its window and ends: by then the first has run its
# event loop, so whatever it warns about at start is in its log.
"$palvora" 2>>"$rlog"
check "a second start ends with code 0" test $? = 0
check "the resident program is still running" ours "$resident_pid"
check "no warning about the X11 tray signal" sh -c "! grep -q systemTrayWindowChanged '$rlog'"
check "no 'No such signal' warning at all" sh -c "! grep -q 'No such signal' '$rlog'"
echo "resident program's stderr:"; sed 's/^/  /' "$rlog"
signal_ours -TERM "$resident_pid"
wait_for 30 eval '! ours "$resident_pid"'

# ---- The command line and D-Bus steer the resident program on Wayland --------------------
start_private_bus
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrAlarmBetween=30\ntmrShowDuration=15\nShortBreakSeconds=10\nAwayAfter=0\n' "$pics"
shows_both() { shoot "$shot" && pixel_near "$shot" 400 300 255 0 0 && pixel_near "$shot" 1200 300 255 0 0; }
break_shown() { slowly eventually 30 shows_both; }
break_gone() { slowly eventually 60 desktop_up; }
control_checks "$palvora"
e2e_finish
