#!/usr/bin/env bash
# The resident program's notice before a break, on a real X server and real clocks, in a
# session without a session bus (so no notification server either): the corner window comes
# up before the break, in the bottom right corner, without a frame, and the break waits for
# its notice time.
# Usage: notice_nobus_e2e.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
palvora=$(readlink -f "$1")

e2e_init
start_xvfb
start_openbox
start_trayer

picture_folder
solid_jpeg "$pics/a.jpg" 640x480 '#00ff00'
# A break at the first minute's tick, with a notice longer than the test needs. Nobody touches
# the keyboard here: AwayAfter=0 keeps the idle display from stopping the countdown.
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrAlarmBetween=1\ntmrShowDuration=3\nPreBreakNotice=300\nAwayAfter=0\nNaturalBreak=0\n' "$pics"

# The notice is the one window of ours titled "Palvora" (the settings window carries the
# version; Qt may add the program's display name after a dash).
notice_window() {
  local w
  for w in $(xdotool search --onlyvisible --classname palvora 2>/dev/null); do
    xprop -id "$w" WM_NAME 2>/dev/null | grep -qE '= "Palvora( |")' && { echo "$w"; return 0; }
  done
  return 1
}
# Its right and bottom edges lie within a tenth of the screen of the screen's own.
in_corner() {
  local w geometry x y width height
  w=$(notice_window) || return 1
  geometry=$(xdotool getwindowgeometry --shell "$w") || return 1
  eval "$geometry"
  x=$X y=$Y width=$WIDTH height=$HEIGHT
  [ $((x + width)) -gt 1728 ] && [ $((x + width)) -le 1920 ] \
    && [ $((y + height)) -gt 972 ] && [ $((y + height)) -le 1080 ]
}
# A break covers the screen with a window of the full screen's size.
break_window() {
  local w
  for w in $(xdotool search --onlyvisible --classname palvora 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 1920x1080' && return 0
  done
  return 1
}

# A bus address that leads nowhere: without one at all, libdbus would start a bus of its own
# for the X display (autolaunch), and the program would meet a bus without a server instead.
DBUS_SESSION_BUS_ADDRESS=unix:path=$E2E_TMP/no-bus spawn "$palvora"
resident=$!
check "the resident program runs" wait_for 30 eval 'xdotool search --classname palvora >/dev/null 2>&1'
# The first tick comes a minute after the start. Looked for twice a second: it runs beside the
# rest of the suite, and each look starts X clients.
check "without a session bus the notice comes up as the corner window" \
  eval 'E2E_STEP=0.5 wait_for 150 notice_window'
check "the window stands in the bottom right corner" eventually 10 in_corner
check "the break waits for its notice" eval '! break_window'
check "the resident program is still running" ours "$resident"
e2e_finish
