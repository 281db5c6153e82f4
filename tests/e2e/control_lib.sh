# The resident program steered from outside, on whatever desktop the sourcing test made: the
# command line over the instance socket, and org.palvora.Palvora1 on the session bus, asked
# with gdbus and busctl, its changes heard with gdbus monitor.
#
# Sourced after lib.sh by a test that has a display, a private session bus
# (DBUS_SESSION_BUS_ADDRESS), the settings file in $ini with a picture folder, and two checks
# of its desktop's own: break_shown (a break covers the screen) and break_gone.
#   control_checks <path to palvora>

# start_private_bus: a session bus of the test's own, exported for everything started later.
start_private_bus() {
  local address=$E2E_TMP/bus.addr
  dbus-daemon --session --nofork --print-address=3 3>"$address" 2>/dev/null &
  E2E_PIDS+=($!)
  wait_for 20 grep -q . "$address" || { echo "the private bus did not start"; exit 1; }
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$address")
}

# The session bus's view of us.
bus_owner_pid() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetConnectionUnixProcessID org.palvora.Palvora 2>/dev/null |
    sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}
name_held() { [ -n "$(bus_owner_pid)" ]; }
name_free() { ! name_held; }
# dbus_prop <name>: the property's value as busctl prints it ("paused" with its quotes, 0).
dbus_prop() {
  busctl --user get-property org.palvora.Palvora /org/palvora/Palvora org.palvora.Palvora1 "$1" |
    cut -d' ' -f2-
}
prop_is() { [ "$(dbus_prop "$1")" = "$2" ]; }
dbus_call() { # <method> [arguments]
  gdbus call --session -d org.palvora.Palvora -o /org/palvora/Palvora -m "org.palvora.Palvora1.$1" "${@:2}"
}

# ask <arguments>: runs the command line; OUT, ERR and RC hold what it said and its code.
ask() {
  OUT=$("$CONTROL_PALVORA" "$@" 2>"$E2E_TMP/ask.err"); RC=$?
  ERR=$(cat "$E2E_TMP/ask.err")
}
json_is() { # <jq condition on --status --json>
  ask --status --json && jq -e "$1" <<<"$OUT" >/dev/null
}
# followed <state>: the follower printed a line with that state.
followed() { jq -se --arg s "$1" 'any(.state == $s)' "$E2E_TMP/follow.log" >/dev/null; }
# heard <text>: gdbus monitor saw a PropertiesChanged with that text.
heard() { grep 'PropertiesChanged' "$E2E_TMP/monitor.log" | grep -qF "$1"; }
seconds_ahead() { # <epoch seconds> <at least> <at most>
  local d=$(($1 - $(date +%s)))
  [ "$d" -ge "$2" ] && [ "$d" -le "$3" ]
}

control_checks() {
  CONTROL_PALVORA=$1
  local resident follower second rlog=$E2E_TMP/control-resident.log

  ask --status
  check "without a resident copy --status exits 3 (got $RC)" test "$RC" = 3
  check "and says so on stderr ($ERR)" test "$ERR" = 'Palvora is not running: start it with "palvora" first.'

  spawn "$CONTROL_PALVORA" 2>"$rlog"
  resident=$!
  check "the resident copy answers the command line" eventually 30 "$CONTROL_PALVORA" --status
  check "it holds org.palvora.Palvora on the session bus" eventually 10 \
    eval 'test "$(bus_owner_pid)" = "$resident"'

  ask --status
  check "--status prints the tray's line (\"$OUT\") and exits 0" \
    eval 'test "$RC" = 0 && test "$OUT" = "Next break in 30 min"'
  check "--status --json: counting, the next break in 30 min" \
    json_is '.state == "counting" and .next_break_in > 1700 and .next_break_in <= 1800 and .paused_until == null'
  check "NextBreak on the bus is half an hour ahead" eval 'seconds_ahead "$(dbus_prop NextBreak)" 1700 1805'

  "$CONTROL_PALVORA" --status --json --follow >"$E2E_TMP/follow.log" 2>"$E2E_TMP/follow.err" &
  follower=$!
  E2E_PIDS+=($follower)
  check "the follower prints the state at once" eventually 20 followed counting
  gdbus monitor --session --dest org.palvora.Palvora --object-path /org/palvora/Palvora \
    >"$E2E_TMP/monitor.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for 20 grep -q 'is owned by' "$E2E_TMP/monitor.log"

  # ---- A pause and a resume, asked both ways ----
  ask --pause 30
  check "--pause 30 exits 0 and says until when (\"$OUT\")" \
    eval '[[ $RC = 0 && $OUT =~ ^Breaks\ paused\ until\ [0-9][0-9]:[0-9][0-9]$ ]]'
  check "the follower heard of the pause" eventually 20 followed paused
  check "State on the bus is \"paused\"" prop_is State '"paused"'
  check "PausedUntil is half an hour ahead" eval 'seconds_ahead "$(dbus_prop PausedUntil)" 1700 1805'
  check "PropertiesChanged told of the pause" eventually 20 heard "'State': <'paused'>"
  dbus_call Resume >/dev/null
  check "Resume over the bus: counting again" eventually 10 json_is '.state == "counting"'
  check "PropertiesChanged told of it" eventually 20 heard "'State': <'counting'>"
  check "the follower heard of it" eventually 20 eval '[ "$(jq -rs "map(.state) | join(\",\")" "$E2E_TMP/follow.log")" = "counting,paused,counting" ]'
  ask --resume
  check "--resume when not paused exits 1 (got $RC) and says why ($ERR)" \
    eval 'test "$RC" = 1 && test "$ERR" = "Palvora: Breaks are not paused"'
  busctl --user call org.palvora.Palvora /org/palvora/Palvora org.palvora.Palvora1 Pause u 0
  check "Pause(0) over the bus pauses until resumed" eventually 10 \
    json_is '.state == "paused" and .paused_until == null'
  check "PausedUntil is 0 then" prop_is PausedUntil 0
  dbus_call Skip >"$E2E_TMP/skip.out" 2>&1
  check "Skip while paused is refused on the bus with the program's words" \
    grep -qF 'org.palvora.Palvora1.Error.Refused: Breaks are paused: there is no break to skip' "$E2E_TMP/skip.out"
  dbus_call PauseUntilTomorrow >/dev/null
  check "PauseUntilTomorrow: paused until a moment of the next day" \
    eval 'seconds_ahead "$(dbus_prop PausedUntil)" 1 $((2 * 86400))'
  ask --resume
  check "--resume exits 0 and prints the new line (\"$OUT\")" \
    eval 'test "$RC" = 0 && test "$OUT" = "Next break in 30 min"'

  # ---- A break on request ----
  ask --break-now
  check "--break-now exits 0 (got $RC)" test "$RC" = 0
  check "the break covers the screen" break_shown
  check "the state is \"break\"" eventually 20 json_is '.state == "break"'
  check "State on the bus is \"break\"" eventually 10 prop_is State '"break"'
  ask --postpone
  check "a break taken on request cannot be postponed: exit 1 (got $RC), and why ($ERR)" \
    eval 'test "$RC" = 1 && test "$ERR" = "Palvora: The break on the screen cannot be postponed"'
  dbus_call BreakNow >/dev/null
  check "BreakNow over the bus brings it to the front, still one break" json_is '.state == "break"'
  check "the break ends by itself" break_gone
  check "LastBreak is the break that just ended" eventually 10 eval 'seconds_ahead "$(dbus_prop LastBreak)" -120 0'
  check "counting again, a whole interval ahead" eventually 10 \
    json_is '.state == "counting" and .next_break_in > 1700 and .last_break_in <= 0'
  # The time the next break is due stays put while only the seconds go by.
  check "no change was told for the seconds going by" \
    eval '! grep -E "PropertiesChanged .*\{.NextBreak.: <int64 [0-9]+>\}" "$E2E_TMP/monitor.log"'
  dbus_call ShortBreakNow >/dev/null
  check "ShortBreakNow over the bus: a short break covers the screen" break_shown
  check "and ends by itself" break_gone
  ask --short-break-now
  check "--short-break-now exits 0 (got $RC)" test "$RC" = 0
  check "the short break from the command line covers the screen" break_shown
  check "and ends by itself" break_gone

  # ---- A second resident copy (its own runtime folder) cannot take the name ----
  mkdir -p "$E2E_TMP/runtime2" && chmod 700 "$E2E_TMP/runtime2"
  # A Wayland display named alone is looked for in the runtime folder: the old one's path.
  local wayland=${WAYLAND_DISPLAY:-}
  [ -n "$wayland" ] && [ "${wayland#/}" = "$wayland" ] && wayland=$XDG_RUNTIME_DIR/$wayland
  XDG_RUNTIME_DIR=$E2E_TMP/runtime2 WAYLAND_DISPLAY=$wayland spawn "$CONTROL_PALVORA" 2>"$E2E_TMP/second.log"
  second=$!
  check "a second resident copy says the name is taken" eventually 30 \
    grep -qF 'Palvora: not steerable over D-Bus: the name org.palvora.Palvora is held by another program' "$E2E_TMP/second.log"
  check "the name stays with the first" eval 'test "$(bus_owner_pid)" = "$resident"'
  signal_ours -TERM "$second"

  # ---- The resident copy ends: the follower ends with it, the name is free ----
  signal_ours -TERM "$resident"
  wait_exit 30 "$follower"
  check "the follower exits 3 when the resident copy is gone (got $EXIT_CODE)" test "$EXIT_CODE" = 3
  check "the name is free again" eventually 20 name_free
  ask --status
  check "--status exits 3 again (got $RC)" test "$RC" = 3
  if [ "$E2E_FAILED" -gt 0 ]; then
    echo "--- follower:"; cat "$E2E_TMP/follow.log" "$E2E_TMP/follow.err"
    echo "--- monitor:"; tail -n 20 "$E2E_TMP/monitor.log"
    echo "--- resident:"; cat "$rlog"
    echo "--- second resident:"; cat "$E2E_TMP/second.log"
  fi
}
