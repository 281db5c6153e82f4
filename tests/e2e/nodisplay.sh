#!/usr/bin/env bash
# Without a display the program says so in one line and exits with code 1 (no core dump);
# --help and --version need no display.
# Usage: nodisplay.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
palvora=$(readlink -f "$1")
e2e_init
unset QT_QPA_PLATFORM
cd "$E2E_TMP"
ulimit -c unlimited 2>/dev/null
run() { # <label> <program argument or ""> <env assignments...>
  local label=$1 arg=$2; shift 2
  env "$@" "$palvora" $arg >"$E2E_TMP/out" 2>"$E2E_TMP/err"; local rc=$?
  check "$label: exit code 1 (got $rc)" test "$rc" -eq 1
  check "$label: one line on stderr" test "$(wc -l <"$E2E_TMP/err")" -eq 1
  check "$label: the line names the display" grep -q '^Palvora: .*display' "$E2E_TMP/err"
  check "$label: nothing on stdout" test ! -s "$E2E_TMP/out"
  check "$label: no core dump" test -z "$(ls "$E2E_TMP" | grep -i core)"
}
run "no DISPLAY" ShowTime -u DISPLAY -u WAYLAND_DISPLAY
run "unreachable DISPLAY" ShowTime -u WAYLAND_DISPLAY DISPLAY=:93
run "resident, no DISPLAY" "" -u DISPLAY -u WAYLAND_DISPLAY
# The options need no display at all.
check "--version prints the title and exits 0" test "$(env -u DISPLAY "$palvora" --version)" = "Palvora 1.0 release 2"
check "--help prints the usage and exits 0" sh -c "env -u DISPLAY '$palvora' --help | grep -q '^Usage: palvora'"
e2e_finish
