# Shared pieces of the end-to-end tests: a private X server (Xvfb), a window manager
# (openbox), an XEmbed tray host (trayer), temporary HOME/XDG directories, and a tally of
# checks. Every process started here is killed on exit, whatever happens.
#
# Usage in a test script:
#   source "$(dirname "$0")/lib.sh"
#   e2e_init; start_xvfb; start_openbox; start_trayer
#   check "what" test-command...
#   e2e_finish            # prints "N passed, N failed" and sets the exit code

set -u
E2E_PIDS=()
E2E_PASSED=0
E2E_FAILED=0

# Only a process that is still a child of this shell is signalled: a child that ended
# during the test has been reaped, and its number may belong to someone else by now.
ours() { [ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" = "$$" ]; }
signal_ours() { # <signal> <pids...>
  local sig=$1 pid; shift
  for pid in "$@"; do ours "$pid" && kill "$sig" "$pid" 2>/dev/null; done
}
any_ours() { local pid; for pid in "$@"; do ours "$pid" && return 0; done; return 1; }

# The X clients end first, then the X server, so that no client dies of a lost connection.
# A busy machine may need a while to let them go; whatever is left after that is killed.
e2e_cleanup() {
  local pid clients=()
  for pid in "${E2E_PIDS[@]}"; do [ "$pid" != "${E2E_XVFB_PID:-}" ] && clients+=("$pid"); done
  signal_ours -TERM "${clients[@]}"
  wait_for 10 eval '! any_ours "${clients[@]}"'
  [ -n "${E2E_XVFB_PID:-}" ] && signal_ours -TERM "$E2E_XVFB_PID"
  wait_for 10 eval '! any_ours "${E2E_PIDS[@]}"'
  signal_ours -KILL "${E2E_PIDS[@]}"
  [ -n "${E2E_TMP:-}" ] && rm -rf "$E2E_TMP"
}

e2e_init() {
  E2E_TMP=$(mktemp -d /tmp/palvora-e2e.XXXXXX)
  trap e2e_cleanup EXIT
  trap 'exit 130' INT TERM
  # The break history too ($XDG_STATE_HOME) stays in the test's folder, never the runner's.
  export HOME=$E2E_TMP/home XDG_CONFIG_HOME=$E2E_TMP/config XDG_RUNTIME_DIR=$E2E_TMP/runtime
  export XDG_STATE_HOME=$E2E_TMP/state
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # No session bus: Qt then docks its tray icon through XEmbed, which trayer hosts.
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM
  export QT_QPA_PLATFORM=xcb
}

# Runs a command in the background and remembers its PID for the cleanup.
spawn() { "$@" & E2E_PIDS+=($!); }

# The X server, window manager and tray host by name, so that a failed check can say
# whether one of them had gone: then the failure is the test bed's, not the program's.
declare -A E2E_HELPERS=()
helpers_gone() {
  local name
  for name in "${!E2E_HELPERS[@]}"; do
    ours "${E2E_HELPERS[$name]}" || echo "  note: $name (pid ${E2E_HELPERS[$name]}) is no longer running"
  done
}

# Everything the program does is waited for as a condition, never with a fixed sleep: on a
# busy machine any step may take seconds. The deadlines only stop a test that would hang;
# they are generous because reaching one is a failure, never a pass.
#
# wait_for <seconds> <command...>: polls until the command succeeds; false after the deadline.
# E2E_STEP sets the pause between tries (0.1 s): screenshots are polled once a second, since
# a screenshot a tenth of a second keeps a busy X server from serving the program at all.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep "${E2E_STEP:-0.1}"
  done
}

# eventually <seconds> <command...>: like wait_for, but when the deadline passes the command
# runs once more with its output shown, so a failed check says what it saw.
eventually() {
  local limit=$1; shift
  wait_for "$limit" "$@" && return 0
  "$@"
}

# wait_exit <seconds> <pid>: waits for a child of this shell to end and sets EXIT_CODE to its
# exit code. A child still running at the deadline is killed; EXIT_CODE is then "still running".
wait_exit() {
  local limit=$1 pid=$2
  if wait_for "$limit" eval "! kill -0 $pid"; then
    wait "$pid"; EXIT_CODE=$?
  else
    signal_ours -KILL "$pid"; wait "$pid" 2>/dev/null
    EXIT_CODE="still running after ${limit}s"
  fi
}

# write_file <path> <printf format> <arguments...>: replaces the file in one rename, so the
# program never reads it half written.
write_file() {
  local path=$1; shift
  # shellcheck disable=SC2059
  printf "$@" >"$path.e2e-new" && mv -f "$path.e2e-new" "$path"
}

# picture_folder: makes the break's picture folder and the settings file's folder, and sets
# pics and ini to them.
picture_folder() {
  pics=$E2E_TMP/pics
  ini=$XDG_CONFIG_HOME/palvora/Palvora.ini
  mkdir -p "$pics" "${ini%/*}"
}

# solid_jpeg <path> <width>x<height> <colour>: a picture of one colour, easy to find on a
# screenshot.
solid_jpeg() { convert -size "$2" "xc:$3" -quality 95 "$1"; }

# owns_display <pid> <display number>: the process holds the listening socket of that
# display. Several test runs share this machine and its /tmp, and with -displayfd Xvfb takes
# no lock file: this makes sure the display found is the server started here.
owns_display() {
  local pid=$1 n=$2 fd inodes=" "
  for fd in /proc/"$pid"/fd/*; do
    fd=$(readlink "$fd" 2>/dev/null) || continue
    [[ $fd == socket:\[*\] ]] && inodes+="${fd//[^0-9]/} "
  done
  awk -v want="/tmp/.X11-unix/X$n" -v inodes="$inodes" '
    ($8 == want || $8 == "@" want) && index(inodes, " " $7 " ") { found = 1 }
    END { exit !found }' /proc/net/unix
}

try_start_xvfb() {
  local dfile=$E2E_TMP/display n
  : >"$dfile"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dfile" 2>"$E2E_TMP/xvfb.log" &
  E2E_XVFB_PID=$!
  E2E_PIDS+=($!)
  E2E_HELPERS[Xvfb]=$!
  wait_for 30 grep -q . "$dfile" || return 1
  n=$(head -n1 "$dfile")
  owns_display "$E2E_XVFB_PID" "$n" || { echo "display :$n is not the Xvfb started here"; return 1; }
  export DISPLAY=":$n"
  wait_for 30 xprop -root
}

start_xvfb() {
  local attempt
  for attempt in 1 2 3; do
    try_start_xvfb && return 0
    signal_ours -KILL "$E2E_XVFB_PID"
    wait "$E2E_XVFB_PID" 2>/dev/null
  done
  echo "Xvfb did not start"; cat "$E2E_TMP/xvfb.log"; exit 1
}

start_openbox() {
  local attempt
  for attempt in 1 2 3; do
    spawn openbox --sm-disable 2>"$E2E_TMP/openbox.log"
    E2E_HELPERS[openbox]=$!
    # The check window could be another window manager's: ours must still be running.
    if wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
        && ours "${E2E_HELPERS[openbox]}"; then
      return 0
    fi
    # Seen once on a busy machine: openbox could not open a display that had just answered
    # xprop. That is the test bed's trouble, not the program's: start over with a fresh X
    # server rather than fail the test.
    echo "openbox did not start on $DISPLAY (attempt $attempt):"
    cat "$E2E_TMP/openbox.log" "$E2E_TMP/xvfb.log"
    signal_ours -KILL "${E2E_HELPERS[openbox]}"
    signal_ours -TERM "$E2E_XVFB_PID"
    wait_for 10 eval '! ours "$E2E_XVFB_PID"'
    signal_ours -KILL "$E2E_XVFB_PID"
    [ "$attempt" -lt 3 ] && start_xvfb
  done
  exit 1
}

# trayer takes the system tray selection before it maps its panel, so once the panel is
# viewable a program started now finds a tray host.
tray_ready() { xdotool search --onlyvisible --classname '^panel$' >/dev/null; }

start_trayer() {
  spawn trayer --edge top --align right --widthtype pixel --width 120 --height 32 \
    --SetDockType true --transparent false --tint 0x404040 2>"$E2E_TMP/trayer.log"
  E2E_HELPERS[trayer]=$!
  wait_for 30 tray_ready && ours "${E2E_HELPERS[trayer]}" || {
    echo "trayer did not start"; cat "$E2E_TMP/trayer.log"
    xwininfo -root -tree | grep -i -e trayer -e panel; exit 1
  }
}

# check <description> <command...>: counts and prints the outcome (with the seconds since
# the test began, which tell a slow machine from a hung program); false when it failed.
check() {
  local what=$1; shift
  if "$@"; then
    E2E_PASSED=$((E2E_PASSED + 1)); echo "PASS [${SECONDS}s]: $what"
  else
    E2E_FAILED=$((E2E_FAILED + 1)); echo "FAIL [${SECONDS}s]: $what"
    helpers_gone
    return 1
  fi
}

e2e_finish() {
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" -eq 0 ] && [ "$E2E_PASSED" -gt 0 ]
}

# pixel_near <png> <x> <y> <r> <g> <b> [tolerance]: the screenshot's pixel is within
# tolerance of the colour (JPEG does not keep exact colours).
pixel_near() {
  local png=$1 x=$2 y=$3 r=$4 g=$5 b=$6 tol=${7:-24} rgb
  rgb=$(convert "$png" -format "%[fx:int(255*p{$x,$y}.r)] %[fx:int(255*p{$x,$y}.g)] %[fx:int(255*p{$x,$y}.b)]" info:) || return 1
  set -- $rgb
  local dr=$(( $1 - r )) dg=$(( $2 - g )) db=$(( $3 - b ))
  [ ${dr#-} -le "$tol" ] && [ ${dg#-} -le "$tol" ] && [ ${db#-} -le "$tol" ] && return 0
  echo "  pixel ($x,$y) is $rgb, expected $r $g $b" >&2
  return 1
}

screenshot() { import -window root "$1" 2>/dev/null; }

# screen_shows <png> <x> <y> <r> <g> <b>: takes a screenshot into <png> and checks one pixel
# of it; for waiting until the program has drawn something.
screen_shows() { screenshot "$1" && pixel_near "$@"; }
# screen_comes_to_show <seconds> <png> <x> <y> <r> <g> <b>: waits for screen_shows.
screen_comes_to_show() { local limit=$1; shift; E2E_STEP=1 eventually "$limit" screen_shows "$@"; }

# stacking: the window manager's windows from the bottom up, as hexadecimal ids.
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'; }

# stacked_above <upper> <lower>: window ids (decimal, as xdotool prints them); true when the
# window manager stacks the first above the second.
stacked_above() {
  local upper lower stack
  upper=$(printf '0x%x' "$1"); lower=$(printf '0x%x' "$2")
  stack=$(stacking)
  local i=0 pu=-1 pl=-1 w
  for w in $stack; do
    [ "$((w))" -eq "$((upper))" ] && pu=$i
    [ "$((w))" -eq "$((lower))" ] && pl=$i
    i=$((i + 1))
  done
  [ "$pu" -ge 0 ] && [ "$pl" -ge 0 ] && [ "$pu" -gt "$pl" ] && return 0
  echo "  stacking: $stack (upper $upper at $pu, lower $lower at $pl)" >&2
  return 1
}
