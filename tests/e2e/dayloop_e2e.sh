#!/usr/bin/env bash
# The resident program's day on real clocks: each way a break can come or not come, run by the
# real program on its own X server (Xvfb + openbox) and session bus, with minutes as short as
# the settings file allows. What happened is read from outside: the break windows on the
# screen, the calls that reached the notification server (python3-dbusmock's), the stored
# settings file, and the program's own palvora.policy log.
#
# The scenarios wait on the minute timer, so they run side by side, each in a process of its
# own with its own display and buses; the whole suite takes about four minutes.
# Usage: dayloop_e2e.sh <path to palvora> <path to window_watch> [scenario...]
#        dayloop_e2e.sh <path to palvora> <path to window_watch> --one <scenario>
#        (one scenario, in this process)
set -u
here=$(cd "$(dirname "$0")" && pwd)
palvora=$(readlink -f "$1")
window_watch=$(readlink -f "$2")
shift 2
scenarios=(notice_then_break start_now_and_skip postpone_and_restart fullscreen_hold
           natural_break short_absence pause_ends sleep_counts strict_break
           working_hours_end sounds quiet_start short_breaks postpone_from_break)

if [ "${1:-}" != --one ]; then
  [ $# -gt 0 ] && scenarios=("$@")
  out=$(mktemp -d /tmp/palvora-dayloop.XXXXXX)
  trap 'rm -rf "$out"' EXIT
  pids=()
  for s in "${scenarios[@]}"; do
    bash "$0" "$palvora" "$window_watch" --one "$s" >"$out/$s.log" 2>&1 &
    pids+=($!)
  done
  failed=()
  for i in "${!scenarios[@]}"; do
    wait "${pids[$i]}" || failed+=("${scenarios[$i]}")
  done
  passed=0 fails=0
  for s in "${scenarios[@]}"; do
    echo "=== $s"
    cat "$out/$s.log"
    passed=$((passed + $(grep -c '^PASS' "$out/$s.log")))
    fails=$((fails + $(grep -c '^FAIL' "$out/$s.log")))
  done
  echo "$passed passed, $fails failed"
  [ ${#failed[@]} -eq 0 ] && [ "$fails" -eq 0 ] && [ "$passed" -gt 0 ] && exit 0
  echo "scenarios that failed: ${failed[*]}"
  exit 1
fi
scenario=$2

source "$here/lib.sh"
# A dozen scenarios each asking ten times a second kept a small machine busy starting
# processes, and the break windows came late; what the checks time is stamped by the
# notification server, the window watcher and the program, not by when a wait ends.
export E2E_STEP=0.3
PY=/usr/bin/python3 # Debian's, which has dbusmock; not a python of the user's own

e2e_init
start_xvfb
start_openbox
picture_folder
solid_jpeg "$pics/a.jpg" 640x480 '#00ff00'
solid_jpeg "$pics/b.jpg" 640x480 '#0000ff'

# Milliseconds since the program under test was (first) started.
T0=0
now_ms() { echo $(( $(date +%s%N) / 1000000 - T0 )); }
secs() { printf '%d.%01d s' $(($1 / 1000)) $((($1 % 1000) / 100)); }

# A private bus on which the program finds the desktop services of the scenario.
start_bus() { # <variable to export> <file for its address>
  local f=$E2E_TMP/$2
  dbus-daemon --session --nofork --print-address=3 3>"$f" 2>/dev/null &
  E2E_PIDS+=($!)
  wait_for 20 grep -q . "$f" || { echo "the private bus did not start"; exit 1; }
  export "$1=$(head -n1 "$f")"
}
name_owned() { # <session|system> <name>
  dbus-send --"$1" --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:"$2" 2>/dev/null | grep -q 'boolean true'
}
# emit <session|system> <name> <path> <interface> <signal> <signature> <python list of args>:
# the mock sends the signal as the service would.
emit() {
  "$PY" - "$@" <<'PY'
import sys, dbus
bus = dbus.SessionBus() if sys.argv[1] == 'session' else dbus.SystemBus()
mock = bus.get_object(sys.argv[2], sys.argv[3])
mock.EmitSignal(sys.argv[4], sys.argv[5], sys.argv[6], eval(sys.argv[7]),
                dbus_interface='org.freedesktop.DBus.Mock')
PY
}

# The notification server: it has buttons ("actions"); every call is logged with its time.
NOTIFY_LOG=$E2E_TMP/notify.log
start_notifier() {
  : >"$NOTIFY_LOG"
  spawn "$PY" -m dbusmock --template notification_daemon \
    -p '{"capabilities": "actions body"}' -l "$NOTIFY_LOG"
  wait_for 20 name_owned session org.freedesktop.Notifications \
    || { echo "the notification server did not start"; exit 1; }
}
notices() { grep -c ' Notify ' "$NOTIFY_LOG"; }
# notice_line <n>: the nth Notify call as logged; notice_ms <n>: when it came.
notice_line() { grep ' Notify ' "$NOTIFY_LOG" | sed -n "${1}p"; }
notice_ms() {
  local line; line=$(notice_line "$1")
  [ -n "$line" ] || return 1
  awk -v t="${line%% *}" -v t0="$T0" 'BEGIN { printf "%d\n", t * 1000 - t0 }'
}
notice_came() { [ "$(notices)" -ge "$1" ]; }
# The person presses a button of the notice that is up.
press() { # <action key>
  local id n; n=$(notices)
  # The server numbers its notifications from 1; the program ignores all but its own.
  for id in $(seq 1 "$n"); do
    emit session org.freedesktop.Notifications /org/freedesktop/Notifications \
      org.freedesktop.Notifications ActionInvoked us "[dbus.UInt32($id), '$1']"
  done
}

# A break is a full-screen window of ours on this display; a watcher notes when each one
# comes and goes (in milliseconds since 1970: it starts before the program does).
BREAKS=$E2E_TMP/breaks
show_visible() { [ "$(tail -n1 "$BREAKS" 2>/dev/null | cut -d' ' -f1)" = start ]; }
breaks() { awk '$1 == "start" { n++ } END { print n + 0 }' "$BREAKS"; }
break_came() { [ "$(breaks)" -ge "$1" ]; }
break_ms() { # <start|end> <n>
  local t; t=$(grep "^$1 " "$BREAKS" | sed -n "${2}p" | cut -d' ' -f2)
  [ -n "$t" ] && echo $((t - T0))
}
breaks_between() { # <from ms> <to ms>: breaks that started then
  awk -v a="$1" -v b="$2" -v t0="$T0" '$1 == "start" && $2 - t0 >= a && $2 - t0 <= b { n++ }
    END { print n + 0 }' "$BREAKS" 2>/dev/null || echo 0
}

# launched_ms <n> [short]: when the program started its nth break (or short break), from its
# palvora.policy log.
launched_ms() {
  local at what="break started"
  [ "${2:-}" = short ] && what="short break started"
  at=$(sed -n "s/^.*, \([0-9T:.-]*Z\)\] $what\$/\1/p" "$PROGRAM_LOG" | sed -n "${1}p")
  [ -n "$at" ] && echo $(( $(date -d "$at" +%s%3N) - T0 ))
}
# break_within <n> <from ms> <to ms>: the program started its nth break in that window, and
# the break's window came onto the screen after that. The program's own moment is what the
# scenario times; how soon a new process shows its window depends on the machine (a busy CI
# run took up to 10 s), so the window only has to follow within 20 s.
break_within() {
  local n=$1 launched; launched=$(launched_ms "$1")
  within "break $n started" "$launched" "$2" "$3" || return 1
  within "break $n on the screen" "$(break_ms start "$n")" $((launched - 500)) $((launched + 20000))
}

# The person works: the mouse moves every second until then.
input_until() { # <ms>
  while [ "$(now_ms)" -lt "$1" ]; do xdotool mousemove_relative -- 1 1; sleep 1; done
}

ini_value() { sed -n "s/^$1=//p" "$ini" | tr -d '\r'; }

# The break history the program kept, one event a line: "event kind how seconds", "-" for
# none, in the order they came.
history_rows() {
  "$PY" - "$XDG_STATE_HOME/palvora/history.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect('file:%s?mode=ro' % sys.argv[1], uri=True)
for row in db.execute('SELECT event, kind, how, seconds FROM events ORDER BY id'):
    print(' '.join('-' if v is None else str(v) for v in row))
PY
}
# recorded <line as an extended regex> [times]: the history holds such a line (that often).
recorded() {
  local n; n=$(history_rows 2>/dev/null | grep -cxE "$1")
  if [ -n "${2:-}" ]; then [ "$n" = "$2" ]; else [ "$n" -ge 1 ]; fi
}
# kept <regex> [times]: a check that the history recorded it.
kept() { check "the history kept \"$1\"${2:+ $2 times}" eventually 10 recorded "$@"; }

PROGRAM_LOG=$E2E_TMP/palvora.log
start_palvora() {
  [ "$T0" = 0 ] && T0=$(( $(date +%s%N) / 1000000 ))
  QT_LOGGING_RULES="palvora.policy=true;palvora.sound.info=true" "$palvora" >>"$PROGRAM_LOG" 2>&1 &
  PALVORA_PID=$!
  E2E_PIDS+=($PALVORA_PID)
  echo "palvora started at $(secs "$(now_ms)")"
}
stop_palvora() {
  kill -TERM "$PALVORA_PID" 2>/dev/null
  wait_exit 20 "$PALVORA_PID"
}

# within <what> <ms> <from ms> <to ms>: a moment lies in its window.
within() {
  local what=$1 t=$2 from=$3 to=$4
  if [ -z "$t" ]; then
    echo "  $what: never"; return 1
  fi
  [ "$t" -ge "$from" ] && [ "$t" -le "$to" ] && return 0
  echo "  $what at $(secs "$t"), expected between $(secs "$from") and $(secs "$to")"
  return 1
}
# What a failed scenario shows: its timeline.
report() {
  echo "--- notices (server log):"; grep -E ' (Notify|CloseNotification) ' "$NOTIFY_LOG" \
    | awk -v t0="$T0" '{ $1 = sprintf("%.1f s", $1 - t0 / 1000); print }' | cut -c1-220
  echo "--- breaks:"; awk -v t0="$T0" '{ printf "%s %.1f s\n", $1, ($2 - t0) / 1000 }' "$BREAKS" 2>/dev/null
  echo "--- palvora.policy:"; tail -n 60 "$PROGRAM_LOG"
  echo "--- break history:"; history_rows 2>&1 | tail -n 40
}
finish() {
  [ "$E2E_FAILED" -gt 0 ] && report
  e2e_finish
}
trap 'exit 130' INT TERM

# Settings: one-minute interval unless a scenario says otherwise; no holds but the one tried.
# Nobody types on this X server: away is off (AwayAfter=0) but where a scenario tries it.
settings() { # <extra lines>
  write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrChangePicture=5\nHoldLocked=0\nHoldDnd=0\nHoldMeeting=0\n%b' \
    "$pics" "$1"
  grep -q '^AwayAfter=' "$ini" || printf 'AwayAfter=0\n' >>"$ini"
}

start_bus DBUS_SESSION_BUS_ADDRESS session.addr
start_notifier
spawn "$window_watch" palvora 1920 >"$BREAKS"
# The program's sounds go nowhere unless a scenario starts a sound server of its own: never to
# the machine's, and no sound server is started on demand.
export PULSE_SERVER=unix:$E2E_TMP/no-sound-server
# libcanberra's cache of the sound theme's files stays in the scenario's folder too.
export XDG_CACHE_HOME=$E2E_TMP/cache

case $scenario in

# The notice runs out and its break follows. The next notice falls due while that break is
# still on the screen: it waits for the break to end and then runs its whole time.
notice_then_break)
  settings 'tmrAlarmBetween=1\nPreBreakNotice=10\ntmrShowDuration=55\nHoldFullscreen=0\n'
  start_palvora
  wait_for 100 notice_came 1
  check "the first notice comes after a minute" within "notice 1" "$(notice_ms 1)" 55000 80000
  wait_for 40 break_came 1
  check "the break follows when the notice runs out" \
    break_within 1 $(($(notice_ms 1) + 8000)) $(($(notice_ms 1) + 15000))
  wait_for 120 notice_came 2
  wait_for 40 break_came 2
  end1=$(break_ms end 1)
  check "the first break ended by itself" within "break 1 end" "$end1" \
    $(($(break_ms start 1) + 50000)) $(($(break_ms start 1) + 70000))
  # The watcher sees a window go up to a poll late; the program sees the break's end when the
  # break process lets its guard go, a moment before its window leaves the screen.
  check "the next notice waited for the break on the screen to end" \
    within "notice 2" "$(notice_ms 2)" $((${end1:-0} - 1500)) $((${end1:-0} + 8000))
  check "and then ran its whole time" eval 'notice_line 2 | grep -qE " 10000$"'
  check "the break that stayed its length is the last break taken" \
    grep -q 'break ran to its end' "$PROGRAM_LOG"
  check "its break came when it ran out" \
    break_within 2 $(($(notice_ms 2) + 8000)) $(($(notice_ms 2) + 15000))
  kept "program-start - - -" 1
  kept "due break - -" 2
  kept "notice break - -" 2
  kept "started break due -" 2
  kept "ended break ran-out (5[0-9]|6[0-9])"
  ;;

# "Start now" starts the break at once; "Skip this break" starts a fresh interval.
start_now_and_skip)
  settings 'tmrAlarmBetween=1\nPreBreakNotice=30\ntmrShowDuration=5\n'
  start_palvora
  wait_for 100 notice_came 1
  press start-now
  wait_for 40 break_came 1
  check "Start now: the break comes at once" \
    break_within 1 "$(notice_ms 1)" $(($(notice_ms 1) + 8000))
  wait_for 100 notice_came 2
  press skip
  wait_for 10 eval '[ -n "$(ini_value BreakDeferred)" ]'
  check "Skip: the skipped break's next time is stored" eval '[ -n "$(ini_value BreakDeferred)" ]'
  skipped_at=$(now_ms)
  wait_for 100 notice_came 3
  check "Skip: no break when the skipped notice would have run out" \
    eval '[ "$(breaks_between "$skipped_at" "$(notice_ms 3)")" = 0 ]'
  check "Skip: the next notice comes after a fresh interval" \
    within "notice 3" "$(notice_ms 3)" $(($(notice_ms 2) + 50000)) $(($(notice_ms 2) + 75000))
  kept "started break start-now -" 1
  kept "ended break ran-out [0-9]+" 1
  kept "skipped break - -" 1
  ;;

# "Postpone" brings the break back after PostponeMinutes, and only MaxPostpones times in a row;
# a restart in between neither brings it back sooner or later nor hands out a new postpone.
postpone_and_restart)
  settings 'tmrAlarmBetween=1\nPreBreakNotice=15\ntmrShowDuration=5\nPostponeMinutes=1\nMaxPostpones=1\n'
  start_palvora
  wait_for 100 notice_came 1
  check "the first notice offers a postpone" eval 'notice_line 1 | grep -q postpone'
  press postpone
  postponed_at=$(now_ms)
  wait_for 10 eval 'ini_value BreakDeferred | grep -q " 1$"'
  check "the postpone is stored with its count" eval 'ini_value BreakDeferred | grep -q " 1$"'
  stop_palvora
  check "the program ended for the restart" eval '[ "$EXIT_CODE" != "still running after 20s" ]'
  start_palvora
  wait_for 100 notice_came 2
  check "no break while postponed" eval '[ "$(breaks_between 0 "$(notice_ms 2)")" = 0 ]'
  check "the postponed break comes back after a minute, restart or not" \
    within "notice 2" "$(notice_ms 2)" $((postponed_at + 57000)) $((postponed_at + 70000))
  check "after MaxPostpones in a row no postpone is offered" eval '! notice_line 2 | grep -q postpone'
  wait_for 40 break_came 1
  check "and the break comes when the notice runs out" \
    break_within 1 $(($(notice_ms 2) + 13000)) $(($(notice_ms 2) + 20000))
  kept "postponed break - -" 1
  kept "program-quit - - -" 1
  kept "program-start - - -" 2
  # Due once: the postponed break coming back is the same break.
  kept "due break - -" 1
  ;;

# A full-screen window of another program holds a due break: it comes when the window leaves
# full-screen, or after HoldLimit minutes at the latest.
fullscreen_hold)
  settings 'tmrAlarmBetween=1\nPreBreakNotice=5\ntmrShowDuration=5\nHoldFullscreen=1\nHoldLimit=1\n'
  spawn xmessage -name presentation -geometry 400x200+100+100 "a presentation"
  wait_for 20 xdotool search --onlyvisible --classname presentation
  app=$(xdotool search --onlyvisible --classname presentation | head -n1)
  fullscreen() { # <add|remove>
    wmctrl -i -a "$app"; wmctrl -i -r "$app" -b "$1,fullscreen"
  }
  start_palvora
  # Without a tray host the program opens its settings window at start; the presentation is
  # made the active window after that.
  wait_for 60 xdotool search --onlyvisible --name '^Palvora 1.0 release 2$'
  sleep_until() { wait_for 200 eval "[ \$(now_ms) -ge $1 ]"; }
  fullscreen add
  sleep_until 80000
  check "the due break is held while the window is full-screen" \
    eval '[ "$(notices)" = 0 ] && [ "$(breaks)" = 0 ]'
  check "the tray says why" grep -q 'status: Break held: full-screen window' "$PROGRAM_LOG"
  left_at=$(now_ms)
  fullscreen remove
  wait_for 30 notice_came 1
  check "the break's notice comes when the window leaves full-screen" \
    within "notice 1" "$(notice_ms 1)" "$left_at" $((left_at + 8000))
  wait_for 30 break_came 1
  check "and its break" break_within 1 "$(notice_ms 1)" $(($(notice_ms 1) + 12000))
  wait_for 30 eval '[ -n "$(break_ms end 1)" ]'
  fullscreen add
  wait_for 200 notice_came 2
  check "held again, the next break comes after HoldLimit at the latest" \
    within "notice 2" "$(notice_ms 2)" 170000 195000
  check "and its notice says it was held" eval 'notice_line 2 | grep -q "held for 1 minute"'
  wait_for 30 break_came 2
  check "the held break comes over the full-screen window" \
    break_within 2 "$(notice_ms 2)" $(($(notice_ms 2) + 12000))
  kept "held break fullscreen [0-9]+" 2
  ;;

# Away (no input) for longer than a break, starting after the program started: a break taken,
# the count starts afresh on return.
natural_break)
  settings 'tmrAlarmBetween=2\nPreBreakNotice=5\ntmrShowDuration=15\nAwayAfter=5\n'
  start_palvora
  input_until 65000
  # Away from here: idle from 70 s (AwayAfter), a break's length (15 s) reached at 80 s; back
  # at 95 s, well before the minute at 120 s.
  wait_for 60 eval '[ $(now_ms) -ge 95000 ]'
  input_until 250000 &
  E2E_PIDS+=($!)
  check "away for a break's length counts as a break" grep -q 'natural break' "$PROGRAM_LOG"
  wait_for 200 notice_came 1
  check "the count started afresh on return: no break at the old time, one a full interval on" \
    within "notice 1" "$(notice_ms 1)" 170000 195000
  check "no break was shown for the absence" eval '[ "$(breaks_between 0 "$(notice_ms 1)")" = 0 ]'
  kept "natural break - (1[5-9]|[2-9][0-9])" 1
  ;;

# Away for less than a break: the count stands still meanwhile and goes on after.
short_absence)
  settings 'tmrAlarmBetween=2\nPreBreakNotice=5\ntmrShowDuration=60\nAwayAfter=5\n'
  start_palvora
  input_until 50000
  # Away from 50 s to 75 s: the minute at 60 s does not count.
  wait_for 40 eval '[ $(now_ms) -ge 75000 ]'
  input_until 250000 &
  E2E_PIDS+=($!)
  wait_for 200 notice_came 1
  check "the count stood still while away" grep -q 'status: Countdown stopped: away' "$PROGRAM_LOG"
  check "a short absence is no break" eval '! grep -q "natural break" "$PROGRAM_LOG"'
  check "the minute away did not count, the count went on after" \
    within "notice 1" "$(notice_ms 1)" 170000 195000
  ;;

# A pause ends at its time, and breaks come again.
pause_ends)
  until=$(date -u -d "@$(( $(date +%s) + 75 ))" +%Y-%m-%dT%H:%M:%SZ)
  settings "tmrAlarmBetween=1\nPreBreakNotice=5\ntmrShowDuration=5\nPauseUntil=$until\n"
  start_palvora
  wait_for 100 eval '[ -z "$(ini_value PauseUntil)" ]'
  check "the pause ends at its time" within "pause end" "$(now_ms)" 70000 85000
  wait_for 100 notice_came 1
  check "no break during the pause" eval '[ "$(breaks_between 0 75000)" = 0 ]'
  check "breaks come again after the pause" within "notice 1" "$(notice_ms 1)" 110000 135000
  wait_for 30 break_came 1
  check "and the break follows" break_within 1 "$(notice_ms 1)" $(($(notice_ms 1) + 12000))
  kept "resumed - - -" 1
  ;;

# A sleep (logind's PrepareForSleep) longer than a break counts as one.
sleep_counts)
  start_bus DBUS_SYSTEM_BUS_ADDRESS system.addr
  spawn "$PY" -m dbusmock --system --template logind
  wait_for 20 name_owned system org.freedesktop.login1 || { echo "logind mock did not start"; exit 1; }
  settings 'tmrAlarmBetween=2\nPreBreakNotice=5\ntmrShowDuration=10\nAwayAfter=0\n'
  start_palvora
  wait_for 100 eval '[ $(now_ms) -ge 65000 ]'
  emit system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager \
    PrepareForSleep b '[True]'
  wait_for 30 eval '[ $(now_ms) -ge 80000 ]'
  emit system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager \
    PrepareForSleep b '[False]'
  wait_for 10 grep -q 'natural break' "$PROGRAM_LOG"
  check "a sleep longer than a break counts as one" grep -q 'natural break' "$PROGRAM_LOG"
  wait_for 200 notice_came 1
  check "the count started afresh after the sleep" within "notice 1" "$(notice_ms 1)" 170000 195000
  kept "sleep - - [0-9]+" 1
  ;;

# A strict break: its notice offers no Skip (one sent anyway is refused) and Escape does not
# end it, but a screen lock does; quitting the program ends the next one.
strict_break)
  spawn "$PY" -m dbusmock org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver \
    org.freedesktop.ScreenSaver
  wait_for 20 name_owned session org.freedesktop.ScreenSaver \
    || { echo "the screensaver mock did not start"; exit 1; }
  "$PY" - <<'PY'
import dbus
saver = dbus.SessionBus().get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver')
saver.AddMethod('org.freedesktop.ScreenSaver', 'GetActive', '', 'b', 'ret = False',
                dbus_interface='org.freedesktop.DBus.Mock')
PY
  saver() { # <True|False>: the screen locks or unlocks
    emit session org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver \
      org.freedesktop.ScreenSaver ActiveChanged b "[$1]"
  }
  settings 'tmrAlarmBetween=1\nPreBreakNotice=10\ntmrShowDuration=120\nStrictBreaks=1\n'
  start_palvora
  wait_for 100 notice_came 1
  check "the strict notice offers Start now and no Skip" \
    eval 'notice_line 1 | grep -q start-now && ! notice_line 1 | grep -q skip'
  press skip
  wait_for 40 break_came 1
  check "a Skip sent anyway is refused: the break comes when the notice runs out" \
    break_within 1 $(($(notice_ms 1) + 8000)) $(($(notice_ms 1) + 15000))
  check "nothing was stored as skipped" eval '[ -z "$(ini_value BreakDeferred)" ]'
  # Past the keyboard's grace, when Escape ends a plain break.
  wait_for 20 eval '[ $(now_ms) -ge $(( $(break_ms start 1) + 3000 )) ]'
  xdotool key Escape
  wait_for 5 eval '! show_visible'
  check "Escape does not end a strict break" show_visible
  locked_at=$(now_ms)
  saver True
  wait_for 20 eval '[ -n "$(break_ms end 1)" ]'
  check "a screen lock ends it" within "break 1 end" "$(break_ms end 1)" "$locked_at" $((locked_at + 6000))
  check "the tray says why" grep -q 'strict break ended: the screen is locked' "$PROGRAM_LOG"
  saver False
  wait_for 150 break_came 2
  quit_at=$(now_ms)
  check "the next strict break came" show_visible
  # Without a tray host the settings window stands in for the tray: closing it quits.
  wmctrl -c 'Palvora 1.0 release 2'
  wait_exit 20 "$PALVORA_PID"
  check "the program quit (exit $EXIT_CODE)" test "$EXIT_CODE" = 0
  wait_for 20 eval '[ -n "$(break_ms end 2)" ]'
  check "quitting ended the strict break" within "break 2 end" "$(break_ms end 2)" "$quit_at" $((quit_at + 8000))
  kept "ended break lock [0-9]+" 1
  kept "ended break quit [0-9]+" 1
  kept "program-quit - - -" 1
  ;;

# Working hours that end a minute or two after the start, in local time: the count stops at
# the end itself (the deadline timer, not the next minute's tick), the tray says until when,
# and the break the interval would have brought does not come.
working_hours_end)
  now_s=$(date +%s)
  from_s=$((now_s / 60 * 60))
  # A whole minute at least 70 s on, and before the first break (3 min) would fall due.
  end_s=$(( (now_s + 70 + 59) / 60 * 60 ))
  hours="$(date -d "@$from_s" +%H:%M)-$(date -d "@$end_s" +%H:%M)"
  settings "tmrAlarmBetween=3\nPreBreakNotice=5\ntmrShowDuration=5\nWorkingHours=$hours\n"
  echo "working hours $hours"
  start_palvora
  end_ms=$((end_s * 1000 - T0))
  wait_for 30 grep -q 'started: ' "$PROGRAM_LOG"
  check "the count runs inside the hours" grep -q 'started: Next break in 3 min' "$PROGRAM_LOG"
  wait_for 200 grep -q 'working hours ended' "$PROGRAM_LOG"
  # The log line's wall time, against the end as the local clock reads it.
  ended_at=$(sed -n 's/^.*, \([0-9T:.-]*Z\)\] working hours ended: count stopped$/\1/p' \
    "$PROGRAM_LOG" | head -n1)
  ended_ms=""
  [ -n "$ended_at" ] && ended_ms=$(( $(date -d "$ended_at" +%s%3N) - T0 ))
  check "the count stops at the end of the hours" \
    within "hours end" "$ended_ms" $((end_ms - 200)) $((end_ms + 2500))
  next=$(LC_ALL=C date -d "@$((from_s + 86400))" '+%a %H:%M')
  check "the tray says until when" grep -q "status: Outside working hours until $next" "$PROGRAM_LOG"
  wait_for 250 eval '[ $(now_ms) -ge 230000 ]'
  check "no notice and no break after the end" eval '[ "$(notices)" = 0 ] && [ "$(breaks)" = 0 ]'
  check "no minute counted after the end" \
    eval '! sed -n "/working hours ended/,\$p" "$PROGRAM_LOG" | grep -q "a minute counted"'
  ;;

# A sound when the notice comes and when the break is over, heard on the speakers of a sound
# server of the scenario's own (a null sink, recorded from its monitor). Nothing of the sound
# is loaded while the program idles before the first one.
sounds)
  pulse=$E2E_TMP/pulse
  mkdir -m 700 "$pulse"
  spawn pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    --log-level=error -L "module-null-sink sink_name=speakers" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$pulse/native"
  wait_for 20 test -S "$pulse/native" || { echo "the sound server did not start"; exit 1; }
  export PULSE_SERVER=unix:$pulse/native
  # A short latency: with seconds of it the null sink renders ahead into its monitor, and a
  # short sound that comes meanwhile is rewound out of what the recording already has.
  parec -d speakers.monitor --raw --format=s16le --channels=1 --rate=48000 --latency-msec=20 2>/dev/null \
    >"$E2E_TMP/speakers.raw" &
  E2E_PIDS+=($!)
  wait_for 20 eval '[ "$(pactl list short source-outputs | wc -l)" -ge 1 ]' \
    || { echo "the recording did not start"; exit 1; }
  settings 'tmrAlarmBetween=1\nPreBreakNotice=10\ntmrShowDuration=5\nHoldFullscreen=0\n'
  start_palvora
  wait_for 20 grep -q 'started: ' "$PROGRAM_LOG"
  check "idle: no sound backend is loaded" eval '! grep -q /libcanberra-0.30/ "/proc/$PALVORA_PID/maps"'
  wait_for 100 notice_came 1
  wait_for 20 grep -q 'sound message-new-instant played' "$PROGRAM_LOG"
  check "the notice's sound played" grep -q 'sound message-new-instant played' "$PROGRAM_LOG"
  check "and the sound backend was loaded for it" grep -q /libcanberra-0.30/ "/proc/$PALVORA_PID/maps"
  wait_for 40 break_came 1
  wait_for 40 grep -q 'sound complete played' "$PROGRAM_LOG"
  check "the end's sound played once the break had ended" eval '
    ended=$(grep -n "the break that was started has ended" "$PROGRAM_LOG" | head -n1 | cut -d: -f1)
    played=$(grep -n "sound complete played" "$PROGRAM_LOG" | head -n1 | cut -d: -f1)
    [ -n "$ended" ] && [ -n "$played" ] && [ "$ended" -lt "$played" ]'
  # Two sounds apart: loud stretches parted by at least a second of quiet.
  check "the speakers heard both" eval '[ "$("$PY" - "$E2E_TMP/speakers.raw" <<"PY"
import array, sys
data = open(sys.argv[1], "rb").read()
samples = array.array("h", data[: len(data) // 2 * 2])
bursts, quiet = 0, 48000
for start in range(0, len(samples), 480):
    loud = max((abs(s) for s in samples[start:start + 480]), default=0) > 100
    if loud and quiet >= 48000:
        bursts += 1
    quiet = 0 if loud else quiet + 480
print(bursts)
PY
)" -ge 2 ]'
  ;;

# A break that falls due while the person types waits for a quiet moment (1.5 s without
# input) and then starts at once; typing on and on, it starts QuietStart (10 s) after it fell
# due. Input here is a mouse step and a Shift press every 300 ms: nothing a window would act on.
quiet_start)
  settings 'tmrAlarmBetween=1\nPreBreakNotice=10\ntmrShowDuration=5\n'
  INPUTS=$E2E_TMP/inputs
  : >"$INPUTS"
  type_until() { # <ms>: input every 300 ms until then, each one's moment noted
    while [ "$(now_ms)" -lt "$1" ]; do
      xdotool mousemove_relative -- 1 1 key shift
      now_ms >>"$INPUTS"
      sleep 0.3
    done
  }
  # expected_start <due ms>: when a break due then should start, from the inputs as they were
  # really made (a busy machine may leave gaps in them): the first moment after 1.5 s without
  # input, or the longest wait (10 s) if that comes first. Prints "<ms> quiet|longest".
  expected_start() {
    sort -n "$INPUTS" | awk -v due="$1" '
      BEGIN { t = due }
      { if ($1 <= t - 1500) next; if ($1 <= t) { t = $1 + 1500; next }; exit }
      END { if (t < due + 10000) print t, "quiet"; else print due + 10000, "longest" }'
  }
  # decision <n>: the program's nth decision to start a waiting break, "<ms> quiet|longest".
  decision() {
    sed -n 's/^.*, \([0-9T:.-]*Z\)\] \(no quiet moment within [0-9]* s\|quiet moment\): break starts$/\1 \2/p' \
      "$PROGRAM_LOG" | sed -n "${1}p" | while read -r at kind; do
      echo "$(( $(date -d "$at" +%s%3N) - T0 )) $([ "$kind" = "quiet moment" ] && echo quiet || echo longest)"
    done
  }
  # judge <n> <due ms>: the nth decision came as the inputs say it should, and its window
  # followed. How soon the window shows is a figure measured alone, not checked here.
  judge() {
    local n=$2 due=$3 want got start
    want=$(expected_start "$due"); got=$(decision "$n"); start=$(break_ms start "$n")
    echo "  break $n fell due at $(secs "$due"); expected: ${want#* } at $(secs "${want%% *}");" \
      "the program: ${got#* } at $(secs "${got%% *}"); its window at $(secs "${start:-0}")"
    # A quiet moment that the inputs put within 1.5 s of the longest wait's end may be seen
    # by the program after that end, on a busy machine: then the longest wait is right too.
    local also=${want#* }
    if [ "$also" = quiet ] && [ "${want%% *}" -ge $(( due + 10000 - 1500 )) ]; then
      also=longest
      [ "${got#* }" = longest ] && want="$(( due + 10000 )) longest"
    fi
    check "$1: the program starts it as the input says (${want#* })" \
      eval '[ -n "$got" ] && { [ "${got#* }" = "${want#* }" ] || [ "${got#* }" = "$also" ]; } && [ "${got%% *}" -ge $(( ${want%% *} - 500 )) ] && [ "${got%% *}" -le $(( ${want%% *} + 3000 )) ]'
    check "$1: its window follows" within "break $n" "$start" $(( ${want%% *} - 500 )) $(( ${got%% *} + 20000 ))
  }
  start_palvora
  wait_for 100 notice_came 1
  due1=$(($(notice_ms 1) + 10000))
  # Typing from before the notice ran out until 3 s after.
  type_until $((due1 + 3000))
  wait_for 30 break_came 1
  check "the break waited while the person typed" grep -q 'break waits for a quiet moment' "$PROGRAM_LOG"
  check "no break while typing" eval '[ "$(breaks_between 0 $((due1 + 2500)))" = 0 ]'
  judge "typing stops" 1 "$due1"
  wait_for 100 notice_came 2
  due2=$(($(notice_ms 2) + 10000))
  # Typing goes on well past the longest wait.
  type_until $((due2 + 14000))
  wait_for 10 break_came 2
  judge "never quiet" 2 "$due2"
  ;;

# Short eye breaks between the picture breaks: one a minute, each with its own shorter notice
# and length, and the picture break in its place when both fall due.
short_breaks)
  settings 'tmrAlarmBetween=3\nPreBreakNotice=5\ntmrShowDuration=5\nShortBreakEvery=1\nShortBreakSeconds=5\nShortBreakNotice=3\n'
  start_palvora
  wait_for 100 notice_came 1
  check "the first short break's notice comes after a minute" \
    within "notice 1" "$(notice_ms 1)" 55000 80000
  check "and says it is a short one" eval 'notice_line 1 | grep -q "A short break comes in 0:03"'
  check "the tray said which break came next" grep -q 'status: Next short break in 1 min' "$PROGRAM_LOG"
  wait_for 30 break_came 1
  short1=$(launched_ms 1 short)
  # For the figures: how late the short break is against its notice's end.
  echo "  short break 1: notice at $(secs "$(notice_ms 1)"), its end at $(secs $(($(notice_ms 1) + 3000))), started at $(secs "${short1:-0}"), on the screen at $(secs "$(break_ms start 1)")"
  check "the short break starts when its notice runs out" \
    within "short break 1 started" "$short1" $(($(notice_ms 1) + 2000)) $(($(notice_ms 1) + 8000))
  check "and covers the screen" \
    within "short break 1 on the screen" "$(break_ms start 1)" $((${short1:-0} - 500)) $((${short1:-0} + 20000))
  wait_for 30 eval '[ -n "$(break_ms end 1)" ]'
  check "it ends by itself" \
    within "short break 1 end" "$(break_ms end 1)" $(($(break_ms start 1) + 2000)) $(($(break_ms start 1) + 15000))
  wait_for 100 notice_came 2
  check "the next short break a minute later" \
    within "notice 2" "$(notice_ms 2)" $(($(notice_ms 1) + 50000)) $(($(notice_ms 1) + 70000))
  wait_for 100 notice_came 3
  check "then the picture break, in the minute both fall due" \
    within "notice 3" "$(notice_ms 3)" $(($(notice_ms 2) + 50000)) $(($(notice_ms 2) + 70000))
  check "with its own notice" eval 'notice_line 3 | grep -q "A break comes in 0:05"'
  wait_for 30 break_came 3
  long1=$(launched_ms 1)
  check "and its break" within "break started" "$long1" $(($(notice_ms 3) + 3000)) $(($(notice_ms 3) + 10000))
  check "on the screen" \
    within "break on the screen" "$(break_ms start 3)" $((${long1:-0} - 500)) $((${long1:-0} + 20000))
  check "two short breaks and one picture break were started" \
    eval '[ "$(grep -c "\] short break started$" "$PROGRAM_LOG")" = 2 ] && [ "$(grep -c "\] break started$" "$PROGRAM_LOG")" = 1 ]'
  kept "started short due -" 2
  kept "ended short ran-out [0-9]+"
  kept "started break due -" 1
  ;;

# The break's own Postpone button (beside Close, top left) ends the break and brings it back
# PostponeMinutes later, as a postpone from the notice would, counted in the same row.
postpone_from_break)
  settings 'tmrAlarmBetween=1\nPreBreakNotice=5\ntmrShowDuration=60\nPostponeMinutes=1\nMaxPostpones=1\n'
  start_palvora
  wait_for 100 notice_came 1
  wait_for 30 break_came 1
  # Past the break's first seconds, in which a stray click from the work before is ignored.
  wait_for 20 eval '[ $(now_ms) -ge $(( $(break_ms start 1) + 3000 )) ]'
  clicked_at=$(now_ms)
  xdotool mousemove 290 14 click 1
  wait_for 20 eval '[ -n "$(break_ms end 1)" ]'
  check "the Postpone button ends the break" \
    within "break 1 end" "$(break_ms end 1)" "$clicked_at" $((clicked_at + 8000))
  check "the resident program heard it" grep -q 'postponed from the break.s screen (1 in a row)' "$PROGRAM_LOG"
  check "the postpone is stored" eval '[ -n "$(ini_value BreakDeferred)" ]'
  wait_for 100 notice_came 2
  check "the break comes back after the postpone" \
    within "notice 2" "$(notice_ms 2)" $((clicked_at + 55000)) $((clicked_at + 75000))
  check "with no postpone left" eval '! notice_line 2 | grep -q postpone'
  wait_for 30 break_came 2
  check "and its break" break_within 2 $(($(notice_ms 2) + 3000)) $(($(notice_ms 2) + 10000))
  ;;

*) echo "no such scenario: $scenario"; exit 2 ;;
esac
finish
