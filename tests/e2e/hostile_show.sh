#!/usr/bin/env bash
# One break over a tree of broken and awkward pictures on a real X server. The show must get
# through every file and end normally: each picture that can be shown is logged as shown,
# each broken one gets an error line and the show goes on, and memory stays bounded.
# Usage: hostile_show.sh <path to palvora>
source "$(dirname "$0")/lib.sh"
palvora=$1

# Peak resident memory above this means a picture was decoded without bound; the real target
# is far lower and is measured in bench/.
rss_ceiling_kb=$((300 * 1024))

e2e_init
start_xvfb
start_openbox

tree=$E2E_TMP/pics
mkdir -p "$tree/broken" "$tree/odd/turned" "$XDG_CONFIG_HOME/palvora"
good=()
bad=()

# A real photo-like picture: gradients compress like photos and have texture everywhere.
make_jpeg() { # <path> <width> <height> [convert options...]
  local path=$1 w=$2 h=$3; shift 3
  convert -size "${w}x${h}" gradient:'#d04020'-'#2040d0' "$@" -quality 90 "$path"
}

# frame_header <jpeg>: "<offset> <marker> <width>x<height>" of the frame header (SOF0..SOF15
# without DHT, JPG and DAC), found by walking the marker segments so that a table that
# happens to hold the bytes FF C0 is not taken for it. ImageMagick cannot be asked: Debian's
# policy makes it refuse sides over 16000 pixels.
frame_header() {
  od -An -v -tu1 "$1" | tr -s ' \n' '\n' | grep -v '^$' | awk '
    { b[NR - 1] = $1 }
    END {
      i = 2
      while (i + 8 < NR) {
        if (b[i] != 255) exit 1
        m = b[i + 1]
        if (m >= 192 && m <= 207 && m != 196 && m != 200 && m != 204) {
          printf "%d %X %dx%d\n", i, m, b[i + 7] * 256 + b[i + 8], b[i + 5] * 256 + b[i + 6]
          exit 0
        }
        i += 2 + b[i + 2] * 256 + b[i + 3]
      }
      exit 1
    }'
}

# claim_size <jpeg> <width> <height>: rewrites the size in the frame header only; the data
# after it still holds the small picture.
claim_size() {
  local path=$1 w=$2 h=$3 header
  header=$(frame_header "$path") || { echo "no frame header in $path"; exit 1; }
  printf "\\x$(printf %02x $((h >> 8)))\\x$(printf %02x $((h & 255)))\\x$(printf %02x $((w >> 8)))\\x$(printf %02x $((w & 255)))" |
    dd of="$path" bs=1 seek=$((${header%% *} + 5)) conv=notrunc status=none
}

# with_orientation <source jpeg without EXIF> <target> <1..8>: the picture with an APP1
# segment that holds only an EXIF orientation tag (big-endian TIFF, one IFD entry).
with_orientation() {
  local source=$1 target=$2 o=$3
  {
    printf '\xff\xd8'                                  # SOI
    printf '\xff\xe1\x00\x22Exif\x00\x00'             # APP1, 34 bytes with its length
    printf 'MM\x00\x2a\x00\x00\x00\x08'               # TIFF header, IFD at 8
    printf '\x00\x01'                                 # one entry
    printf '\x01\x12\x00\x03\x00\x00\x00\x01'         # Orientation, SHORT, count 1
    printf "\\x00\\x0$o\\x00\\x00"                    # its value
    printf '\x00\x00\x00\x00'                         # no next IFD
    tail -c +3 "$source"                              # the rest after the source's SOI
  } >"$target"
}

# Pictures that must be shown.
for i in 1 2 3; do
  make_jpeg "$tree/good-$i.jpg" 1280 960
  good+=("$tree/good-$i.jpg")
done
make_jpeg "$tree/odd/cmyk.jpg" 800 600 -colorspace CMYK
# ImageMagick's policy on Debian refuses sides over 16000 pixels: libjpeg's cjpeg makes this
# one from a grey ramp written as a PGM.
{
  printf 'P5\n1 20000\n255\n'
  for ((i = 0; i < 20000; i += 250)); do head -c 250 /dev/zero | tr '\0' "\\$(printf %03o $((i / 100 + 20)))"; done
} | cjpeg -quality 90 >"$tree/odd/thin-1x20000.jpg"
good+=("$tree/odd/cmyk.jpg" "$tree/odd/thin-1x20000.jpg")
# Wider than high, so that a quarter turn changes how it is placed.
make_jpeg "$E2E_TMP/plain.jpg" 600 300 -strip
for o in 1 2 3 4 5 6 7 8; do
  with_orientation "$E2E_TMP/plain.jpg" "$tree/odd/turned/orientation-$o.jpg" "$o"
  good+=("$tree/odd/turned/orientation-$o.jpg")
done

# Pictures that must each give an error line, and nothing worse.
: >"$tree/broken/empty.jpg"
make_jpeg "$E2E_TMP/whole.jpg" 1600 1200
head -c $(($(stat -c %s "$E2E_TMP/whole.jpg") / 2)) "$E2E_TMP/whole.jpg" >"$tree/broken/truncated.jpg"
convert -seed 7 -size 64x64 xc: +noise Random -depth 8 "rgb:$tree/broken/garbage.jpg"
{ printf '\xff\xd8\xff'; cat "$tree/broken/garbage.jpg"; } >"$tree/broken/garbage-after-soi.jpg"
convert -size 320x240 gradient:red-blue "png:$tree/broken/png-named.jpg"
make_jpeg "$tree/broken/huge-baseline.jpg" 64 64 -interlace none
claim_size "$tree/broken/huge-baseline.jpg" 65500 65500
make_jpeg "$tree/broken/huge-progressive.jpg" 64 64 -interlace JPEG
claim_size "$tree/broken/huge-progressive.jpg" 65500 65500
# Files whose data ends early (a baseline header that claims 65500x65500 over 64x64 worth of
# data is such a file) are bad ones too: never shown as a grey half-picture, and memory stays
# bounded while they are tried.
bad+=("$tree/broken/empty.jpg" "$tree/broken/garbage.jpg"
      "$tree/broken/garbage-after-soi.jpg" "$tree/broken/png-named.jpg"
      "$tree/broken/huge-progressive.jpg"
      "$tree/broken/truncated.jpg" "$tree/broken/huge-baseline.jpg")

# The fixture itself: the patched headers must really claim the huge size.
frame_is() { [ "$(frame_header "$1" | cut -d' ' -f2-)" = "$2" ]; }
check "the fixture huge-baseline.jpg claims 65500x65500, baseline" \
  frame_is "$tree/broken/huge-baseline.jpg" "C0 65500x65500"
check "the fixture huge-progressive.jpg claims 65500x65500, progressive" \
  frame_is "$tree/broken/huge-progressive.jpg" "C2 65500x65500"
check "the fixture thin-1x20000.jpg is 1x20000" frame_is "$tree/odd/thin-1x20000.jpg" "C0 1x20000"
check "the fixture cmyk.jpg is CMYK" \
  test "$(identify -format '%[colorspace]' "$tree/odd/cmyk.jpg")" = CMYK
check "the fixture orientation-6.jpg carries orientation 6" \
  test "$(identify -format '%[EXIF:Orientation]' "$tree/odd/turned/orientation-6.jpg" 2>/dev/null)" = 6

# One picture a second; the show lasts long enough to pass every file, with a few seconds to
# spare for the folder changes.
files=$((${#good[@]} + ${#bad[@]}))
duration=$((files + 3))
write_file "$XDG_CONFIG_HOME/palvora/Palvora.ini" \
  '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=%d\ntmrChangePicture=1\n' "$tree" "$duration"

log=$E2E_TMP/show.log
usage=$E2E_TMP/time.txt
PALVORA_STALL_PROBE=1 QT_LOGGING_RULES="palvora.*=true" /usr/bin/time -v -o "$usage" "$palvora" ShowTime 2>"$log" &
timer=$!
E2E_PIDS+=($timer)
# A show still running at the deadline is ended from inside time, so that time reports it.
if ! wait_for $((duration * 4 + 60)) eval "! kill -0 $timer"; then
  for p in $(ps -o pid= --ppid "$timer" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
fi
wait_exit 30 "$timer"
check "the show exits with code 0 (got $EXIT_CODE)" test "$EXIT_CODE" = 0

shown() { grep -qF "showing $1" "$log"; }
# The error line names the file: "<path>: <reason>" or "... file <path>".
error_for() { grep -F 'error: ' "$log" | grep -qF "$1"; }
for f in "${good[@]}"; do
  check "shown: ${f#"$tree"/}" shown "$f"
  check "no error for ${f#"$tree"/}" eval '! error_for "$f"'
done
for f in "${bad[@]}"; do
  check "an error line for ${f#"$tree"/}" error_for "$f"
  check "not shown: ${f#"$tree"/}" eval '! shown "$f"'
done

rss_kb=$(awk -F': ' '/Maximum resident set size/{print $2}' "$usage" 2>/dev/null)
echo "peak RSS: ${rss_kb:-unknown} kB ($(( ${rss_kb:-0} / 1024 )) MB)"
check "peak RSS within $((rss_ceiling_kb / 1024)) MB (got ${rss_kb:-nothing} kB)" \
  test "${rss_kb:-0}" -gt 0 -a "${rss_kb:-0}" -le "$rss_ceiling_kb"

stalls=$(sed -n 's/^palvora\.stall: *\([0-9][0-9.]*\).*/\1/p' "$log")
if [ -n "$stalls" ]; then
  worst=$(echo "$stalls" | sort -g | tail -n1)
  # Reported, not judged: how long the GUI thread may be held is a speed target, met in the
  # show-job benchmark; on a loaded machine even its CPU time swings twofold.
  echo "worst GUI-thread stall: ${worst} ms of CPU"
else
  check "the stall probe reported (palvora.stall in the log)" false
fi

if [ "$E2E_FAILED" -gt 0 ]; then
  echo "--- the program's log:"
  cat "$log"
fi
e2e_finish
