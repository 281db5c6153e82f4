#!/usr/bin/env bash
# The corner notice on a real X server under a window manager: offscreen cannot tell whether
# a window takes the focus, openbox can. Runs the notice window's own tests there.
# Usage: notice_e2e.sh <path to tst_NoticeWindow>
source "$(dirname "$0")/lib.sh"
tests=$(readlink -f "$1")
e2e_init
start_xvfb
start_openbox
check "corner notice on X11: the focus stays, the corner, the buttons" \
  "$tests" shownInTheCornerWithoutTakingTheFocus buttonsEmitTheirChoice postponeOnlyWhileOffered
e2e_finish
