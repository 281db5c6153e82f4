#!/usr/bin/env bash
# The Windows build under wine on a real X server (Xvfb, openbox, trayer; wine's X11 driver):
# one break from the command line covers the screen with the picture and ends on time with
# exit code 0; the resident program starts, a second start exits 0 and shows the running
# copy's settings window, whose check box writes and removes the HKCU Run value.
# Usage: win_e2e.sh <palvora.exe> <wine-run.sh> <wine prefix>
source "$(dirname "$0")/../e2e/lib.sh"
exe=$1
wine_run=$2
export WINEPREFIX=$3
title="Palvora 1.0 release 2"

e2e_init
start_xvfb
start_openbox
start_trayer
export PALVORA_WINE_X11=1
unset WINEQT_QPA_PLATFORM
# Qt's categories, through wine: the program logs what it shows.
export WINEQT_LOGGING_RULES="palvora.*=true"
palvora() { "$wine_run" "$WINEPREFIX" "$exe" "$@"; }

# Windows' own places in the prefix: settings in %APPDATA%\Palvora, the Run key in HKCU.
appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
ini=$appdata/Palvora/Palvora.ini
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
# The prefix is made on the first run; any settings an earlier run left go.
check "wine answers" "$wine_run" "$WINEPREFIX" cmd /c exit 0
rm -rf "$appdata/Palvora"
wine reg delete "$run_key" /v Palvora /f >/dev/null 2>&1
mkdir -p "${ini%/*}"
pics=$E2E_TMP/pics
mkdir -p "$pics"
# Larger than the screen: scaled down, it covers all of it.
solid_jpeg "$pics/a.jpg" 3840x2160 '#ff0000'
winpics=$(winepath -w "$pics")
# Long enough for the checks below to see the picture while wine and the X tools are slow,
# and for the picture check to give up while the break is still on screen: its last look,
# the one a failure reports, is then at the break window and not at the bare screen after it.
show_seconds=20
picture_wait=12
write_file "$ini" '[PROGRAM]\r\nDirImage=%s\\\r\ntmrShowDuration=%s\r\ntmrChangePicture=5\r\n' "$winpics" "$show_seconds"

show_visible() {
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Width: 1920' && xwininfo -id "$w" | grep -q 'Height: 1080' && return 0
  done
  return 1
}
# Every point is looked at, so that a failure names each one that is not red.
red_everywhere() {
  local shot=$E2E_TMP/show.png point off=0
  screenshot "$shot" || { echo "  no screenshot" >&2; return 1; }
  # The middle, the middle of each edge and the right-hand corners: the left-hand corners
  # hold the countdown and the picture's path.
  for point in "960 540" "5 540" "1914 540" "960 5" "960 1074" "1914 5" "1914 1074"; do
    # shellcheck disable=SC2086
    pixel_near "$shot" $point 255 0 0 || off=1
  done
  [ "$off" = 0 ]
}
# What the X server shows, for a failed check: its windows from the bottom up, with their
# names and places.
window_report() {
  local w
  echo "  windows, bottom to top:"
  for w in $(stacking); do
    xwininfo -id "$w" -stats 2>/dev/null | awk -v id="$w" '
      /xwininfo: Window id:/ { sub(/.*Window id: [^ ]* /, ""); name = $0 }
      /Map State:/ { state = $3 }
      /-geometry/ { geometry = $2 }
      END { printf "    %s %s %s %s\n", id, geometry, state, name }'
  done
}

log=$E2E_TMP/show.log
start=$SECONDS
palvora ShowTime 2>"$log" &
show=$!
E2E_PIDS+=($show)
check "the break window covers the screen" wait_for 60 show_visible
check "the picture covers the screen" eval "E2E_STEP=1 eventually $picture_wait red_everywhere" ||
  window_report
wait_exit 60 "$show"
took=$((SECONDS - start))
check "the break ends with exit code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
check "not before its $show_seconds seconds were up (took ${took}s)" test "$took" -ge "$show_seconds"
check "the position is stored in the settings file" grep -q '^ImgFileName=a.jpg' "$ini"

settings_visible() { xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; }
settings_hidden() { ! settings_visible; }
settings_window() { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1 | grep .; }
run_value() { wine reg query "$run_key" /v Palvora 2>/dev/null | grep -i 'palvora.exe'; }
no_run_value() { ! run_value; }
# The resident copy's one-copy lock in %LOCALAPPDATA%\Palvora: once it is there, a second
# start turns away. The copy listens for it a moment after taking the lock; a second start
# that comes before then ends all the same, without a window, so it is tried again.
lock_file=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Palvora/palvora.lock
rm -f "$lock_file"
second_start_shows_settings() {
  local attempt
  for attempt in 1 2 3 4 5; do
    palvora 2>>"$log" &
    wait_exit 60 $!
    [ "$EXIT_CODE" = 0 ] || { echo "  second start: exit code $EXIT_CODE"; return 1; }
    wait_for 10 settings_visible && return 0
  done
  return 1
}
# From OK (the window's first focus) the check box is the fifth stop; the keys go through
# the X server to the active window, as a person's would.
toggle_autostart() {
  local w
  w=$(settings_window) || return 1
  xdotool windowactivate --sync "$w" 2>/dev/null
  wait_for 30 eval '[ "$(xdotool getactivewindow 2>/dev/null)" = "$w" ]' || return 1
  xdotool key Tab Tab Tab Tab Tab space shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
}

palvora 2>>"$log" &
resident=$!
E2E_PIDS+=($resident)
check "the resident program takes the one-copy lock" wait_for 60 test -f "$lock_file"
check "the settings window is not shown at start" settings_hidden
check "a second start exits with code 0 and the running copy shows its settings window" \
  second_start_shows_settings
check "the Run value is not there yet" no_run_value
toggle_autostart
check "ticking the check box and OK write the Run value" eventually 30 run_value
check "OK hides the settings window" wait_for 30 settings_hidden
check "the settings window comes back on the next start" second_start_shows_settings
toggle_autostart
check "unticking it and OK remove the Run value" eventually 30 no_run_value
check "the resident program runs on" kill -0 "$resident"
signal_ours -TERM "$resident"
WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null
if [ "$E2E_FAILED" -gt 0 ]; then
  echo "--- $ini:"; cat "$ini"; echo "--- stderr:"; cat "$log"
fi
e2e_finish
