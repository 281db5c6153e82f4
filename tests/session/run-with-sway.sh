#!/bin/sh
# Runs a test beside a headless sway of its own: run-with-sway.sh <test binary> [arguments].
# The test learns the compositor's socket from PALVORA_TEST_WAYLAND_DISPLAY and its IPC socket
# from PALVORA_TEST_SWAYSOCK; when sway cannot be had, PALVORA_TEST_SWAY_ERROR says why and
# the test skips what needs it.
#
# sway refuses to run as root, as CI does: there sway and the test run as nobody, with a
# runtime directory of that user's and a copy of the test binary (the build tree may lie
# where nobody cannot reach it).
set -u

test_binary=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/palvora-sway.XXXXXX") || exit 1
runtime=$work/runtime
mkdir -m 0700 "$runtime" "$work/tmp" || exit 1
sway_pid=

cleanup() {
    if [ -n "$sway_pid" ] && kill -0 "$sway_pid" 2>/dev/null; then
        kill "$sway_pid" 2>/dev/null
        # Waited for, so the directory is not taken from under it.
        wait "$sway_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

as_user=
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$work"
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    cp "$test_binary" "$work/" || exit 1
    test_binary=$work/$(basename "$test_binary")
    chmod 0755 "$work" "$test_binary"
fi

error=
if ! command -v sway >/dev/null 2>&1; then
    error="sway is not installed (apt-get install sway)"
else
    env -u WAYLAND_DISPLAY -u DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR="$runtime" HOME="$work" \
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        $as_user sway -c /dev/null >"$work/sway.log" 2>&1 &
    sway_pid=$!
    # Ready once both its sockets are there; polled up to 30 s, as a busy machine may need.
    display=
    ipc=
    tries=0
    while [ $tries -lt 300 ]; do
        for s in "$runtime"/wayland-*; do [ -S "$s" ] && display=$s; done
        for s in "$runtime"/sway-ipc.*.sock; do [ -S "$s" ] && ipc=$s; done
        [ -n "$display" ] && [ -n "$ipc" ] && break
        if ! kill -0 "$sway_pid" 2>/dev/null; then
            error="sway did not start: $(grep -v '^$' "$work/sway.log" | tail -n 1)"
            break
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
    if [ -z "$error" ] && { [ -z "$display" ] || [ -z "$ipc" ]; }; then
        error="sway opened no sockets within 30 s"
    fi
fi

if [ -n "$error" ]; then
    echo "run-with-sway: $error" >&2
    env -u PALVORA_TEST_WAYLAND_DISPLAY -u PALVORA_TEST_SWAYSOCK \
        PALVORA_TEST_SWAY_ERROR="$error" TMPDIR="$work/tmp" \
        $as_user "$test_binary" "$@"
else
    env -u PALVORA_TEST_SWAY_ERROR PALVORA_TEST_WAYLAND_DISPLAY="$display" \
        PALVORA_TEST_SWAYSOCK="$ipc" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$runtime" \
        $as_user "$test_binary" "$@"
fi
status=$?
[ $status -ne 0 ] && [ -s "$work/sway.log" ] && { echo "--- sway's log:" >&2; tail -n 20 "$work/sway.log" >&2; }
exit $status
