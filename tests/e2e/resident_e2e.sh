#!/usr/bin/env bash
# The resident program on a real X server with a tray host: the icon docks, a left click
# opens the settings window, the menu starts a break, a second start shows the running
# copy's window, OK saves, Quit ends it and the icon leaves the tray. Then, without a tray
# host, the settings window is shown at start.
# Usage: resident_e2e.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
palvora=$1
title="Palvora 1.0 release 2"

e2e_init
start_xvfb
start_openbox
start_trayer

picture_folder
solid_jpeg "$pics/a.jpg" 640x480 '#00ff00'
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=3\ntmrChangePicture=5\n' "$pics"

# The tray icon is the program's small window that carries _XEMBED_INFO and is mapped inside
# the tray host (Qt puts _XEMBED_INFO on its top-level windows too, so size tells them apart).
is_icon_window() {
  xprop -id "$1" _XEMBED_INFO 2>/dev/null | grep -q '=' || return 1
  local info; info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  echo "$info" | grep -q 'IsViewable' || return 1
  [ "$(echo "$info" | awk '/Width:/{print $NF}')" -le 64 ] && [ "$(echo "$info" | awk '/Height:/{print $NF}')" -le 64 ]
}
tray_icon() {
  local w
  for w in $(xdotool search --classname palvora 2>/dev/null); do
    is_icon_window "$w" && { echo "$w"; return 0; }
  done
  return 1
}
no_tray_icon() { ! tray_icon; }
count_icons() { local w n=0; for w in $(xdotool search --classname palvora 2>/dev/null); do is_icon_window "$w" && n=$((n + 1)); done; echo $n; }
# A menu is an override-redirect window of ours that is mapped and is not the tray icon (which
# is override-redirect too); prints its id.
open_menu() {
  local w
  for w in $(xdotool search --onlyvisible --classname palvora 2>/dev/null); do
    is_icon_window "$w" && continue
    xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && { echo "$w"; return 0; }
  done
  return 1
}
no_open_menu() { ! open_menu; }
settings_visible() { xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; }
settings_hidden() { ! settings_visible; }
# A window of ours with the settings window's title, mapped or not. Qt's hidden client
# leader window carries the title too, but no WM_CLASS; the icon is told apart by size.
settings_exists() {
  local w
  for w in $(xdotool search --name "^$title\$" 2>/dev/null); do
    xprop -id "$w" WM_CLASS 2>/dev/null | grep -q '"palvora"' && ! is_icon_window "$w" && return 0
  done
  return 1
}
# The icon has been painted: its middle is not the tray host's background (--tint 0x404040).
icon_painted() {
  local icon X Y WIDTH HEIGHT SCREEN WINDOW
  icon=$(tray_icon) || return 1
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  screenshot "$E2E_TMP/tray.png" || return 1
  ! pixel_near "$E2E_TMP/tray.png" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) 64 64 64 8 2>/dev/null
}
show_visible() {
  local w
  for w in $(xdotool search --onlyvisible --classname palvora 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Width: 1920' && xwininfo -id "$w" | grep -q 'Height: 1080' && return 0
  done
  return 1
}
show_gone() { ! show_visible; }
click_icon() { # <button>
  local icon X Y WIDTH HEIGHT SCREEN WINDOW
  icon=$(tray_icon) || return 1
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$1"
}
# A left click only ever shows the window, so it may be repeated: the tray host can still be
# placing a newly docked icon when the first click is sent, and that click then misses it.
click_icon_until_settings_visible() {
  local attempt
  for attempt in 1 2 3; do
    click_icon 1
    wait_for 10 settings_visible && return 0
  done
  eventually 10 settings_visible
}
# Keys go straight to the menu's window: they must not depend on where the keyboard focus
# or grab happens to be when the menu appears. The menu is gone before the last key is
# released, which xdotool reports as an X error; what the keys did is checked afterwards.
menu_keys() { # <keys...>
  local menu
  menu=$(open_menu) || return 1
  xdotool key --window "$menu" "$@" 2>/dev/null
}
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

log=$E2E_TMP/resident.log
QT_LOGGING_RULES="palvora.*=true" "$palvora" 2>"$log" &
resident=$!
E2E_PIDS+=($resident)

check "the icon docks in the tray" wait_for 30 tray_icon
# The icon is painted from the event loop, after start-up has run, and a program's requests
# reach the X server in order: once the icon shows, a settings window made at start would
# already exist. It may not be mapped yet (that goes through the window manager), so the
# window itself is looked for, mapped or not.
check "the icon is painted" eval 'E2E_STEP=1 wait_for 30 icon_painted'
check "the settings window is not shown at start" settings_hidden
check "the settings window is not even made at start" eval '! settings_exists'

check "a left click on the icon shows the settings window" click_icon_until_settings_visible

# OK with new periods: the window's first stop is OK, then the three spin boxes in tab order.
win=$(xdotool search --onlyvisible --name "^$title\$" | head -n1)
xdotool windowactivate --sync "$win" 2>/dev/null || true
check "the settings window has the keyboard focus" eventually 30 active_is "$win"
xdotool key --window "$win" Tab ctrl+a type "60"
xdotool key --window "$win" Tab ctrl+a type "3"
# btnPreview, btnChangeDir, chkAutoStart, then spnChangePicture
xdotool key --window "$win" Tab Tab Tab Tab ctrl+a type "9"
xdotool key --window "$win" shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
xdotool key --window "$win" space
# Each key is waited for on its own: the file may be written key by key.
check "OK saves the interval" eventually 30 grep -q '^tmrAlarmBetween=60' "$ini"
check "OK saves the break length in seconds" eventually 30 grep -q '^tmrShowDuration=180' "$ini"
check "OK saves the seconds per picture" eventually 30 grep -q '^tmrChangePicture=9' "$ini"
check "OK hides the settings window" wait_for 30 settings_hidden

# A second start turns away and shows the running copy's window.
"$palvora" >/dev/null 2>&1 &
wait_exit 30 $!
check "a second palvora exits with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
check "the running copy's settings window is visible afterwards" wait_for 30 settings_visible
# The second copy has ended and never makes an icon, so this count is final.
check "only one tray icon" test "$(count_icons)" -eq 1

# Right click: the menu; "Take a break now" is the second item that can be chosen.
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=3\ntmrChangePicture=5\n' "$pics"
click_icon 3
check "a right click opens the menu" wait_for 30 open_menu
menu_keys Down Down Return
check "Take a break now starts a show that covers the screen" wait_for 30 show_visible
check "the show logs its picture" eventually 30 grep -q "showing $pics/a.jpg" "$log"
check "the show ends by itself" wait_for 30 show_gone

# "Break history…" sits just above Quit (the build has the history): its window opens beside
# the tray, closing it leaves the program running, and it opens again.
history_visible() { xdotool search --onlyvisible --name '^Break history' >/dev/null 2>&1; }
history_hidden() { ! history_visible; }
resident_runs() { kill -0 "$resident" 2>/dev/null; }
wait_for 30 no_open_menu
click_icon 3
check "a right click opens the menu for Break history" wait_for 30 open_menu
menu_keys Up Up Return
check "Break history… opens its window" wait_for 30 history_visible
wmctrl -c 'Break history'
check "the Break history window closes" wait_for 30 history_hidden
check "closing it leaves the program running" resident_runs
wait_for 30 no_open_menu
click_icon 3
wait_for 30 open_menu
menu_keys Up Up Return
check "Break history… opens it again" wait_for 30 history_visible
wmctrl -c 'Break history'
wait_for 30 history_hidden

# Quit from the menu: the last item.
wait_for 30 no_open_menu
click_icon 3
check "a right click opens the menu for Quit" wait_for 30 open_menu
menu_keys Up Return
wait_exit 30 "$resident"
check "Quit ends the program with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
# The X server drops a client's windows a moment after the process is gone.
check "the icon left the tray" wait_for 30 no_tray_icon

# Without a tray host the settings window is the way in: it is shown at start.
signal_ours -TERM "${E2E_HELPERS[trayer]}"
unset 'E2E_HELPERS[trayer]'
wait_for 30 eval '! xdotool search --classname trayer' || { echo "trayer did not end"; exit 1; }
"$palvora" 2>>"$log" &
notray=$!
E2E_PIDS+=($notray)
check "with no tray host the settings window is shown at start" wait_for 30 settings_visible
signal_ours -TERM "$notray"
e2e_finish
