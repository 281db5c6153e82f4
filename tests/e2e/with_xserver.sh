#!/usr/bin/env bash
# with_xserver.sh <command...>: runs a test program beside a private X server (Xvfb) with
# openbox as its window manager, started and checked as the end-to-end tests start theirs
# (the display is proven to be the server started here; a server or window manager that
# does not come up is replaced). The program learns the display from PALVORA_TEST_X_DISPLAY
# and keeps its own platform (QT_QPA_PLATFORM as given); both helpers end with it.
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
platform=${QT_QPA_PLATFORM-}
home=${HOME-}
e2e_init
start_xvfb
start_openbox
export PALVORA_TEST_X_DISPLAY=$DISPLAY QT_QPA_PLATFORM=$platform HOME=$home
unset DISPLAY
"$@"
exit $?
