#!/usr/bin/env bash
# A working day in small: the resident program on its own X server (Xvfb + openbox) with a
# notification server (python3-dbusmock's), a one-minute interval, a 20 s notice and a 30 s
# break, and a person who moves the mouse every few seconds. After the given minutes it prints
# how many breaks came and how late each came against its due time (the moment its notice ran
# out, as the program's palvora.policy log names it; the break counts from when its window is
# on the screen).
# Usage: bench/dayloop/dayloop_bench.sh <path to palvora> [minutes, default 30]
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
palvora=$(readlink -f "$1")
minutes=${2:-30}
source "$here/tests/e2e/lib.sh"
PY=/usr/bin/python3

e2e_init
start_xvfb
start_openbox
picture_folder
solid_jpeg "$pics/a.jpg" 1920x1080 '#00ff00'
solid_jpeg "$pics/b.jpg" 1920x1080 '#0000ff'
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrAlarmBetween=1\nPreBreakNotice=20\ntmrShowDuration=30\ntmrChangePicture=5\n' "$pics"

f=$E2E_TMP/bus
dbus-daemon --session --nofork --print-address=3 3>"$f" 2>/dev/null &
E2E_PIDS+=($!)
wait_for 20 grep -q . "$f" || { echo "no session bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$f")
spawn "$PY" -m dbusmock --template notification_daemon -p '{"capabilities": "actions body"}' \
  >/dev/null

windows=$E2E_TMP/windows
watch() {
  local on=0 w seen
  while :; do
    seen=0
    for w in $(xdotool search --onlyvisible --classname palvora 2>/dev/null); do
      xwininfo -id "$w" 2>/dev/null | grep -q 'Width: 1920' && { seen=1; break; }
    done
    if [ $seen = 1 ] && [ $on = 0 ]; then echo "start $(date +%s%N)" >>"$windows"; on=1; fi
    if [ $seen = 0 ] && [ $on = 1 ]; then echo "end $(date +%s%N)" >>"$windows"; on=0; fi
    sleep 0.1
  done
}
spawn watch
log=$E2E_TMP/palvora.log
QT_LOGGING_RULES="palvora.policy=true" "$palvora" 2>"$log" &
E2E_PIDS+=($!)
end=$((SECONDS + minutes * 60))
while [ $SECONDS -lt $end ]; do xdotool mousemove_relative -- 1 1; sleep 3; done

# Due times: the deadline named as each notice was shown (just before it), in wall time; and when the
# program started each break process (its own lateness, before the new process shows a window).
awk '/next deadline in/ { match($0, /[0-9-]+T[0-9:.]+Z\)$/); last = substr($0, RSTART, RLENGTH - 1) }
     /notice shown/ { print last }' "$log" |
  while read -r due; do date -u -d "$due" +%s%N; done >"$E2E_TMP/due"
sed -n 's/.*, \([0-9-]*T[0-9:.]*Z\)\] break started$/\1/p' "$log" |
  while read -r at; do date -u -d "$at" +%s%N; done >"$E2E_TMP/launched"
# The window of a break due in the last seconds may still be on its way.
sleep 5
grep '^start' "$windows" | cut -d' ' -f2 >"$E2E_TMP/started"
echo "breaks due: $(wc -l <"$E2E_TMP/due"), started by the program: $(wc -l <"$E2E_TMP/launched"), break windows shown: $(wc -l <"$E2E_TMP/started")"
# Each due time against the first launch and the first break window at or after it.
"$PY" - "$E2E_TMP/due" "$E2E_TMP/launched" "$E2E_TMP/started" <<'PY'
import statistics, sys
def times(path):
    return [int(x) / 1e6 for x in open(path).read().split()]
due = times(sys.argv[1])
for name, path in (("break process started", sys.argv[2]), ("break window on the screen", sys.argv[3])):
    events = times(path)
    late = []
    for d in due:
        after = [e for e in events if e >= d - 1000]
        if after:
            late.append(after[0] - d)
        else:
            print(f"{name}: none after the break due at {d:.0f}")
    if late:
        print(f"{name}, lateness over {len(late)} breaks: median {statistics.median(late):.0f} ms, "
              f"worst {max(late):.0f} ms, best {min(late):.0f} ms")
PY
