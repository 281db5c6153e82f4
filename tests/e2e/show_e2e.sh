#!/usr/bin/env bash
# One break from the command line on a real X server: the show covers the screen, takes the
# keyboard focus from the program that had it (and gives it back at the end), shows the
# expected pictures where they belong and ends with exit code 0 when its time is up. Then a
# short break as the resident program asks for one: full screen, one picture whatever
# tmrChangePicture says, and over by itself after its seconds.
# Usage: show_e2e.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
palvora=$1

e2e_init
start_xvfb
start_openbox

picture_folder
solid_jpeg "$pics/a.jpg" 800x600 '#ff0000'
solid_jpeg "$pics/b.jpg" 1600x1200 '#0000ff'
# Eight seconds per picture leave a busy machine time to take a screenshot of each: one
# screenshot and its pixel check took up to 6 s with a load of 12 on two cores.
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=16\ntmrChangePicture=8\n' "$pics"

# Another program has the keyboard focus when the break starts.
spawn xmessage -name focusholder -geometry 300x100+50+900 "keep typing here"
wait_for 30 xdotool search --onlyvisible --classname focusholder || { echo "xmessage did not map"; exit 1; }
holder=$(xdotool search --onlyvisible --classname focusholder | head -n1)
xdotool windowactivate --sync "$holder"
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
wait_for 30 active_is "$holder" || { echo "xmessage did not get the focus"; exit 1; }

# Fails while there is none, so that waiting for it waits.
show_window() {
  local w; w=$(xdotool search --onlyvisible --classname palvora 2>/dev/null | head -n1)
  [ -n "$w" ] && echo "$w"
}
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x","y" "w"x"h}'
}
covers_screen() { [ "$(geometry "$1")" = "0,0 1920x1080" ]; }

# start_show <log> [words after ShowTime]: one break, its stderr and log in <log>; sets
# show_pid and start.
start_show() {
  local log=$1; shift
  start=$SECONDS
  QT_LOGGING_RULES="palvora.*=true" "$palvora" ShowTime "$@" 2>"$log" &
  show_pid=$!
  E2E_PIDS+=($show_pid)
}
# Sets win to the show window once it is where it ends up: the window manager may place it
# after it is mapped.
wait_show_window() {
  wait_for 30 show_window
  win=$(show_window)
  wait_for 30 covers_screen "$win"
}

log=$E2E_TMP/show.log
start_show "$log"
check "the first picture is logged" eventually 30 grep -q "showing $pics/a.jpg" "$log"
wait_show_window
check "the show window covers the screen (got $(geometry "$win"))" covers_screen "$win"
# 800x600 fits: natural size, centred at 560,240. The first screenshot that shows the
# picture in the middle is the one the other pixels are read from.
shot=$E2E_TMP/first.png
check "a.jpg is drawn at its natural size in the middle" screen_comes_to_show 30 "$shot" 960 540 255 0 0
check "a.jpg's left edge" pixel_near "$shot" 565 245 255 0 0
check "left of a.jpg is not the picture" sh -c "! pixel_near '$shot' 540 540 255 0 0 2>/dev/null"
# Keys typed now must not go, blind, into the covered program (keys_e2e.sh types them).
check "the break took the focus" eventually 30 active_is "$win"
check "the show is stacked above the focus window" eventually 30 stacked_above "$win" "$holder"

check "the second picture is logged" eventually 30 grep -q "showing $pics/b.jpg" "$log"
# 1600x1200 is scaled to the full height: 1440x1080 at 240,0.
shot=$E2E_TMP/second.png
check "b.jpg fills the height" screen_comes_to_show 30 "$shot" 960 5 0 0 255
check "b.jpg's left edge at 240" pixel_near "$shot" 245 540 0 0 255
check "left of b.jpg is not the picture" sh -c "! pixel_near '$shot' 230 540 0 0 255 2>/dev/null"
# The caption band across the top darkens the picture under it, well off the caption's text
# in the middle: half-way to black, neither the picture's blue nor black.
check "the caption band darkens the picture under it" pixel_near "$shot" 300 60 0 0 125 50

wait_exit 60 "$show_pid"
elapsed=$((SECONDS - start))
check "the show exits with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
# A lower bound only: a busy machine makes the show take longer, never shorter.
check "the show lasted at least its 16 seconds (took ${elapsed}s)" test "$elapsed" -ge 15
check "exactly two pictures were shown" test "$(grep -c 'showing ' "$log")" -eq 2
check "the position is stored" grep -q '^ImgFileName=b.jpg' "$ini"
# openbox gives the focus back to the window that had it before.
check "the focus is back with the other program" eventually 30 active_is "$holder"

# A short break of 5 seconds with a new picture every second by the settings: one picture
# still. A word this program does not know is left out with a line, and the break comes.
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=16\ntmrChangePicture=1\nSearchWork=\nImgFileName=b.jpg\n' "$pics"
log=$E2E_TMP/short.log
start_show "$log" short 5 sideways
wait_show_window
check "the short break covers the screen (got $(geometry "$win"))" covers_screen "$win"
wait_exit 60 "$show_pid"
elapsed=$((SECONDS - start))
check "the short break ends by itself with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0
check "the short break lasted at least its 5 seconds (took ${elapsed}s)" test "$elapsed" -ge 4
check "the short break showed one picture" test "$(grep -c 'showing ' "$log")" -eq 1
check "the walk went on by that picture" grep -q '^ImgFileName=a.jpg' "$ini"
check "the unknown word is named on stderr" grep -q "left out of this break's request: \"sideways\"" "$log"
e2e_finish
