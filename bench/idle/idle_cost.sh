#!/usr/bin/env bash
# Idle cost of the resident program on one private X server with openbox and trayer: PSS
# summed over its processes 20 s after its start, then the CPU time they use over the next
# 120 s of idling.
#
# Usage: bench/idle/idle_cost.sh <path to palvora> [settle seconds] [idle seconds]
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/lib.sh"
palvora=$(readlink -f "$1")
settle=${2:-20}
idle=${3:-120}

e2e_init
export QT_QPA_PLATFORM=xcb
start_xvfb
start_openbox
start_trayer
mkdir -p "$XDG_CONFIG_HOME/palvora"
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
names=(palvora)
"$palvora" >/dev/null 2>&1 &
start_pid[palvora]=$!
E2E_PIDS+=($!)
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
