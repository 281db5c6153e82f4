#!/usr/bin/env bash
# The portable zip: made from the build, unpacked into a folder of its own, it runs under wine
# with nothing but Windows' own DLLs besides what it holds, and with a Palvora.ini beside
# palvora.exe it keeps its settings there (portable mode), not in %APPDATA%.
# Usage: zip_test.sh <build dir> <wine prefix>
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
export WINEPREFIX=$2 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
tmp=$(mktemp -d /tmp/palvora-zip.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "PASS: $what"
  else failed=$((failed + 1)); echo "FAIL: $what"; fi
}

# The prefix is the null-driver one the suites use (made here if no suite ran before).
"$here/tests/support/wine-run.sh" "$WINEPREFIX" cmd /c exit 0 || { echo "wine did not start"; exit 1; }
# No WINEPATH: only what the zip holds and Windows' own DLLs can be loaded.
unset WINEPATH WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR

check "the zip is made" "$here/packaging/windows/zip.sh" "$build" "$tmp/palvora.zip"
check "it unpacks" unzip -q "$tmp/palvora.zip" -d "$tmp/unpacked"
app=$tmp/unpacked/Palvora
check "it holds palvora.exe, the Windows platform plugin and qt.conf" \
  test -f "$app/palvora.exe" -a -f "$app/platforms/qwindows.dll" -a -f "$app/qt.conf"
version=$(wine "$app/palvora.exe" --version 2>&1 | tr -d '\r')
check "palvora.exe --version runs from the unpacked folder (got: $version)" \
  test "$version" = "Palvora 1.0 release 2"

# Portable mode: one short break with the settings file beside the program.
mkdir -p "$tmp/pics"
convert -size 64x48 xc:'#00ff00' "$tmp/pics/a.jpg"
printf '[PROGRAM]\r\nDirImage=%s\\\r\ntmrShowDuration=1\r\ntmrChangePicture=5\r\n' \
  "$(winepath -w "$tmp/pics")" > "$app/Palvora.ini"
appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Palvora
rm -rf "$appdata"
timeout 120 wine "$app/palvora.exe" ShowTime > "$tmp/show.log" 2>&1
code=$?
check "a break from the unpacked folder ends with exit code 0 (got $code)" test "$code" = 0
check "it stored its position in the Palvora.ini beside it" grep -q '^ImgFileName=a.jpg' "$app/Palvora.ini"
check "and made no settings in %APPDATA%" test ! -e "$appdata"
[ "$failed" -gt 0 ] && { echo "--- Palvora.ini:"; cat "$app/Palvora.ini"; echo "--- output:"; cat "$tmp/show.log"; }
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
