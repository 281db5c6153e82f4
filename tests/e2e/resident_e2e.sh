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

pics=$E2E_TMP/pics
mkdir -p "$pics" "$XDG_CONFIG_HOME/palvora"
convert -size 640x480 xc:'#00ff00' -quality 95 "$pics/a.jpg"
ini=$XDG_CONFIG_HOME/palvora/Palvora.ini
printf '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=3\ntmrChangePicture=5\n' "$pics" >"$ini"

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
# A menu is an override-redirect window of ours that is mapped.
menu_open() {
  local w
  for w in $(xdotool search --onlyvisible --classname palvora 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
settings_visible() { xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; }
show_visible() {
  local w
  for w in $(xdotool search --onlyvisible --classname palvora 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Width: 1920' && xwininfo -id "$w" | grep -q 'Height: 1080' && return 0
  done
  return 1
}
click_icon() { # <button>
  local icon x y w h
  icon=$(tray_icon) || return 1
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$1"
}

log=$E2E_TMP/resident.log
QT_LOGGING_RULES="palvora.*=true" "$palvora" 2>"$log" &
resident=$!
E2E_PIDS+=($resident)

check "the icon docks in the tray" wait_for 20 tray_icon
check "the settings window stays hidden at start" sh -c "sleep 0.5; ! xdotool search --onlyvisible --name '^$title\$' >/dev/null 2>&1"

click_icon 1
check "a left click on the icon shows the settings window" wait_for 10 settings_visible

# OK with new periods: the window's first stop is OK, then the three spin boxes in tab order.
win=$(xdotool search --onlyvisible --name "^$title\$" | head -n1)
xdotool windowactivate --sync "$win" 2>/dev/null || true
sleep 0.3
xdotool key --window "$win" Tab ctrl+a type "60"
xdotool key --window "$win" Tab ctrl+a type "3"
# btnPreview, btnChangeDir, chkAutoStart, then spnChangePicture
xdotool key --window "$win" Tab Tab Tab Tab ctrl+a type "9"
xdotool key --window "$win" shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
xdotool key --window "$win" space
check "OK saves the interval" wait_for 5 grep -q '^tmrAlarmBetween=60' "$ini"
check "OK saves the break length in seconds" grep -q '^tmrShowDuration=180' "$ini"
check "OK saves the seconds per picture" grep -q '^tmrChangePicture=9' "$ini"
check "OK hides the settings window" wait_for 5 sh -c "! xdotool search --onlyvisible --name '^$title\$' >/dev/null 2>&1"

# A second start turns away and shows the running copy's window.
"$palvora" >/dev/null 2>&1 &
second=$!
wait_for 10 sh -c "! kill -0 $second"
wait "$second"; rc=$?
check "a second palvora exits with code 0 (got $rc)" test "$rc" -eq 0
check "the running copy's settings window is visible afterwards" wait_for 5 settings_visible
count_icons() { local w n=0; for w in $(xdotool search --classname palvora 2>/dev/null); do is_icon_window "$w" && n=$((n + 1)); done; echo $n; }
check "only one tray icon" test "$(count_icons)" -eq 1

# Right click: the menu; "Take a break now" is the second item that can be chosen.
printf '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=3\ntmrChangePicture=5\n' "$pics" >"$ini"
click_icon 3
check "a right click opens the menu" wait_for 5 menu_open
xdotool key Down Down Return
check "Take a break now starts a show that covers the screen" wait_for 15 show_visible
check "the show logs its picture" wait_for 10 grep -q "showing $pics/a.jpg" "$log"
check "the show ends by itself" wait_for 20 bash -c "$(declare -f show_visible); ! show_visible"

# Quit from the menu: the last item.
click_icon 3
sleep 0.5
xdotool key Up Return
wait_for 10 sh -c "! kill -0 $resident"
wait "$resident"; rc=$?
check "Quit ends the program with code 0 (got $rc)" test "$rc" -eq 0
check "the icon left the tray" bash -c "$(declare -f is_icon_window tray_icon); ! tray_icon"

# Without a tray host the settings window is the way in: it is shown at start.
for p in "${E2E_PIDS[@]}"; do ps -o comm= -p "$p" 2>/dev/null | grep -q trayer && kill "$p"; done
wait_for 5 sh -c "! xdotool search --classname trayer"
"$palvora" 2>>"$log" &
notray=$!
E2E_PIDS+=($notray)
check "with no tray host the settings window is shown at start" wait_for 15 settings_visible
kill "$notray" 2>/dev/null
e2e_finish
