#!/usr/bin/env bash
# Idle cost of the resident program beside other break reminders from Debian (rsibreak,
# workrave, safeeyes), measured side by side on one private X server with openbox and trayer:
# PSS summed over each program's processes 20 s after its start, then the CPU time all those
# processes use over the next 120 s of idling.
#
# Usage: bench/idle/idle_cost.sh <path to palvora> [settle seconds] [idle seconds]
# Needs: scripts/setup --bench (installs the peers).
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/lib.sh"
palvora=$(readlink -f "$1")
settle=${2:-20}
idle=${3:-120}

e2e_init
export QT_QPA_PLATFORM=xcb
start_xvfb
# The peers want a session bus (and safeeyes will not start without one).
eval "$(dbus-launch --sh-syntax)"
E2E_PIDS+=("$DBUS_SESSION_BUS_PID")
# safeeyes also insists on the system bus; start one for the run when the machine has none.
if ! pgrep -x -f 'dbus-daemon --system.*' >/dev/null && [ "$(id -u)" -eq 0 ]; then
  mkdir -p /run/dbus
  rm -f /run/dbus/pid /run/dbus/system_bus_socket
  E2E_PIDS+=("$(dbus-daemon --system --fork --print-pid)")
fi
start_openbox
start_trayer
# safeeyes cannot create its own config folder on first start.
mkdir -p "$XDG_CONFIG_HOME/palvora" "$XDG_CONFIG_HOME/safeeyes/style"
printf '[PROGRAM]\nDirImage=%s/\n' "$HOME" >"$XDG_CONFIG_HOME/palvora/Palvora.ini"

descendants() { # <pid>: the pid and every process below it
  local all=" $1 " changed=1 pid ppid
  while [ $changed = 1 ]; do
    changed=0
    while read -r pid ppid; do
      case "$all" in *" $ppid "*) case "$all" in *" $pid "*) ;; *) all="$all$pid "; changed=1 ;; esac ;; esac
    done < <(ps -e -o pid=,ppid=)
  done
  echo $all
}
pss_kb() { local t=0 p v; for p in "$@"; do v=$(awk '/^Pss:/{print $2}' /proc/$p/smaps_rollup 2>/dev/null); t=$((t + ${v:-0})); done; echo $t; }
# CPU time in nanoseconds, summed over every thread of the processes (schedstat is precise
# where /proc/PID/stat counts in 10 ms ticks).
cpu_ns() { local t=0 p f; for p in "$@"; do for f in /proc/$p/task/*/schedstat; do [ -r "$f" ] && t=$((t + $(cut -d' ' -f1 "$f"))); done; done; echo $t; }

declare -A start_pid
names=(palvora rsibreak workrave safeeyes)
launch() {
  case $1 in
    palvora) "$palvora" >/dev/null 2>&1 & ;;
    rsibreak) rsibreak >/dev/null 2>&1 & ;;
    workrave) workrave >/dev/null 2>&1 & ;;
    safeeyes) safeeyes >/dev/null 2>&1 & ;;
  esac
  start_pid[$1]=$!
  E2E_PIDS+=($!)
}
for n in "${names[@]}"; do
  if [ "$n" = palvora ] || command -v "$n" >/dev/null; then launch "$n"; else echo "$n: not installed"; fi
done
sleep "$settle"

declare -A procs pss cpu0
for n in "${!start_pid[@]}"; do
  procs[$n]=$(descendants "${start_pid[$n]}")
  pss[$n]=$(pss_kb ${procs[$n]})
  cpu0[$n]=$(cpu_ns ${procs[$n]})
done
sleep "$idle"
printf '%-10s %10s %16s %s\n' program "PSS (MB)" "CPU ms/${idle}s" processes
for n in "${names[@]}"; do
  [ -n "${start_pid[$n]:-}" ] || continue
  used=$(( $(cpu_ns ${procs[$n]}) - ${cpu0[$n]} ))
  printf '%-10s %10.1f %16d %s\n' "$n" "$(echo "${pss[$n]}" | awk '{print $1/1024}')" $((used / 1000000)) "$(echo ${procs[$n]} | wc -w)"
done
