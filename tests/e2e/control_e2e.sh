#!/usr/bin/env bash
# The resident program steered from outside on X11 (Xvfb + openbox) with a private session
# bus: every request of the command line and of org.palvora.Palvora1 (control_lib.sh).
# Usage: control_e2e.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/control_lib.sh"
palvora=$1

e2e_init
start_xvfb
start_openbox
picture_folder
solid_jpeg "$pics/a.jpg" 640x480 '#ff0000'
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrAlarmBetween=30\ntmrShowDuration=15\nShortBreakSeconds=10\nAwayAfter=0\n' "$pics"

start_private_bus

# The picture fills the screen, well away from the gauge and the name label.
break_on_screen() { screen_shows "$E2E_TMP/shot.png" 960 540 255 0 0; }
break_shown() { screen_comes_to_show 30 "$E2E_TMP/shot.png" 960 540 255 0 0; }
break_gone() { E2E_STEP=1 eventually 60 eval '! break_on_screen'; }

control_checks "$palvora"
e2e_finish
