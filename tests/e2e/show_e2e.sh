#!/usr/bin/env bash
# One break from the command line on a real X server: the show covers the screen, leaves the
# keyboard focus where it was, shows the expected pictures where they belong and ends with
# exit code 0 when its time is up.
# Usage: show_e2e.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
palvora=$1

e2e_init
start_xvfb
start_openbox

pics=$E2E_TMP/pics
mkdir -p "$pics" "$XDG_CONFIG_HOME/palvora"
convert -size 800x600 xc:'#ff0000' -quality 95 "$pics/a.jpg"
convert -size 1600x1200 xc:'#0000ff' -quality 95 "$pics/b.jpg"
ini=$XDG_CONFIG_HOME/palvora/Palvora.ini
printf '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=6\ntmrChangePicture=3\n' "$pics" >"$ini"

# Another program has the keyboard focus when the break starts.
spawn xmessage -name focusholder -geometry 300x100+50+900 "keep typing here"
wait_for 10 xdotool search --classname focusholder || { echo "xmessage did not map"; exit 1; }
holder=$(xdotool search --classname focusholder | head -n1)
xdotool windowactivate --sync "$holder"

log=$E2E_TMP/show.log
start=$SECONDS
QT_LOGGING_RULES="palvora.*=true" "$palvora" ShowTime 2>"$log" &
show_pid=$!
E2E_PIDS+=($show_pid)

check "the first picture is logged" wait_for 30 grep -q "showing $pics/a.jpg" "$log"
wait_for 10 xdotool search --onlyvisible --classname palvora
sleep 0.7
win=$(xdotool search --onlyvisible --classname palvora | head -n1)
geom=$(xwininfo -id "$win" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x","y" "w"x"h}')
check "the show window covers the screen (got $geom)" test "$geom" = "0,0 1920x1080"
check "the focus stayed with the other program" test "$(xdotool getactivewindow)" = "$holder"
shot=$E2E_TMP/first.png
screenshot "$shot"
# 800x600 fits: natural size, centred at 560,240.
check "a.jpg is drawn at its natural size in the middle" pixel_near "$shot" 960 540 255 0 0
check "a.jpg's left edge" pixel_near "$shot" 565 245 255 0 0
check "left of a.jpg is not the picture" sh -c "! pixel_near '$shot' 540 540 255 0 0 2>/dev/null"
check "the show is stacked above the focus window" stacked_above "$win" "$holder"

check "the second picture is logged" wait_for 15 grep -q "showing $pics/b.jpg" "$log"
sleep 0.7
shot=$E2E_TMP/second.png
screenshot "$shot"
# 1600x1200 is scaled to the full height: 1440x1080 at 240,0.
check "b.jpg fills the height" pixel_near "$shot" 960 5 0 0 255
check "b.jpg's left edge at 240" pixel_near "$shot" 245 540 0 0 255
check "left of b.jpg is not the picture" sh -c "! pixel_near '$shot' 230 540 0 0 255 2>/dev/null"

wait_for 20 sh -c "! kill -0 $show_pid"
wait "$show_pid"; rc=$?
elapsed=$((SECONDS - start))
check "the show exits with code 0 (got $rc)" test "$rc" -eq 0
check "the show lasted about its 6 seconds (took ${elapsed}s)" test "$elapsed" -ge 5
check "exactly two pictures were shown" test "$(grep -c 'showing ' "$log")" -eq 2
check "the position is stored" grep -q '^ImgFileName=b.jpg' "$ini"
check "the focus is still with the other program" test "$(xdotool getactivewindow)" = "$holder"
e2e_finish
