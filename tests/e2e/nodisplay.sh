#!/usr/bin/env bash
# Without a display the program says so in one line and exits with code 1 (no core dump);
# --help and --version need no display, and neither does a mistyped option: that is a usage
# error (code 2), never a break.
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

# The command line without a display: a usage error ends at once with code 2, the reason and
# the usage on stderr; anything the program would run gets as far as the display check (1).
# Each row: <expected exit code> <what stderr starts with> <arguments...>
args_case() {
  local code=$1 first=$2; shift 2
  local label="palvora $*"
  env -u DISPLAY -u WAYLAND_DISPLAY "$palvora" "$@" >"$E2E_TMP/out" 2>"$E2E_TMP/err"; local rc=$?
  check "$label: exit code $code (got $rc)" test "$rc" -eq "$code"
  check "$label: stderr begins with \"$first\"" sh -c "head -n 1 '$E2E_TMP/err' | grep -qF -- '$first'"
  check "$label: nothing on stdout" test ! -s "$E2E_TMP/out"
  if [ "$code" -eq 2 ]; then
    check "$label: the usage follows on stderr" grep -q '^Usage: palvora' "$E2E_TMP/err"
  fi
}
args_case 2 'Palvora: unknown option "-v"' -v
args_case 2 'Palvora: unknown option "--hlep"' --hlep
args_case 2 'Palvora: unknown option "-"' -
args_case 2 'Palvora: "--help" must be the only argument' --help --version
args_case 2 'Palvora: "--version" must be the only argument' --version --options
args_case 2 'Palvora: "--options" must be the only argument' ShowTime --options
args_case 2 'Palvora: unknown option "-x"' ShowTime -x
# Words start a show as before (the resident program's own ShowTime among them); so does a
# word with words after it. --options is an option, and it too reaches the display check.
args_case 1 'Palvora: no display found' ShowTime
args_case 1 'Palvora: no display found' tea
args_case 1 'Palvora: no display found' ShowTime now
args_case 1 'Palvora: no display found' --options
args_case 2 'Palvora: "--pause" needs a value' --pause
# A request to the running copy needs no display: it goes to the copy's socket, and with no
# copy running it says so (3).
args_case 3 'Palvora is not running' --status
args_case 3 'Palvora is not running' --pause 30
check "-h prints the usage and exits 0" sh -c "env -u DISPLAY '$palvora' -h | grep -q '^Usage: palvora'"
e2e_finish
