#!/usr/bin/env bash
# Runs a Windows program of the build under wine: wine-run.sh <prefix> <program.exe> [args...]
# The wine prefix is made on first use (headless: wine's null display driver, unless
# PALVORA_WINE_X11=1 asks for the X11 driver on $DISPLAY). Qt's and mingw's DLLs are found
# through WINEPATH; Qt's variables reach the program only with a WINE prefix (WINEQT_...).
set -euo pipefail
prefix=$1; shift
program=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
qt=$("$here/../../packaging/windows/build-deps.sh" --prefix)

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread=$(dirname "$(x86_64-w64-mingw32-gcc-posix -print-file-name=libwinpthread-1.dll)")
export WINEPATH="$qt/bin;$runtime;$pthread"
export WINEQT_QPA_FONTDIR=${WINEQT_QPA_FONTDIR:-/usr/share/fonts/truetype/dejavu}
export WINEQT_FORCE_STDERR_LOGGING=1

driver=null
[ "${PALVORA_WINE_X11:-0}" = 1 ] && driver=x11
if [ ! -f "$prefix/.palvora-$driver" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/.palvora-$driver" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$driver" /f >/dev/null 2>&1
      wineserver -w
      rm -f "$prefix"/.palvora-*
      touch "$prefix/.palvora-$driver"
    fi
  ) 9>"$prefix.lock"
fi
if [ "$driver" = null ]; then
  # Wine's services and desktop start with the first program that needs them and keep that
  # program's output open for as long as any other program runs: CTest would wait on that
  # test until the last one ended. A test's output goes through a file instead. (With the
  # X11 driver the end-to-end scripts run the program itself, to signal and wait for it.)
  out=$(mktemp)
  trap 'rm -f "$out"' EXIT
  status=0
  wine "$program" "$@" >"$out" 2>&1 || status=$?
  cat "$out"
  exit "$status"
fi
exec wine "$program" "$@"
