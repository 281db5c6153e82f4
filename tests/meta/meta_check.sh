#!/usr/bin/env bash
# What the desktop and the software centres read about Palvora: the menu entry, the AppStream
# metainfo and the manual page, first as sources, then as `cmake --install` lays them out.
# Usage: meta_check.sh <source dir> <build dir> <project version>
# Prints "N passed, N failed"; exits 1 when anything failed.
set -uo pipefail
src=$1 build=$2 version=$3
res=$src/resources
id=org.palvora.Palvora
passed=0 failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check() { # <description> <command...>
  local what=$1; shift
  local out
  if out=$("$@" 2>&1); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $what"
    [ -n "$out" ] && printf '%s\n' "$out" | sed 's/^/    /'
  fi
}

# Succeeds when the command succeeds and writes nothing to stderr (groff and man warn there
# but still exit 0).
quiet() {
  local err
  err=$("$@" 2>&1 >/dev/null) || { printf '%s\n' "$err"; return 1; }
  [ -z "$err" ] || { printf '%s\n' "$err"; return 1; }
}

same() { # <expected> <actual>
  [ "$1" = "$2" ] || { echo "expected '$1', got '$2'"; return 1; }
}

xml_value() { # <file> <element path> [attribute]: one value out of the metainfo
  python3 - "$@" <<'PY'
import sys, xml.etree.ElementTree as ET
node = ET.parse(sys.argv[1]).getroot().find(sys.argv[2])
if node is not None:
    print(node.get(sys.argv[3], '') if len(sys.argv) > 3 else (node.text or '').strip())
PY
}

desktop_key() { # <file> <key>: the key's value in the [Desktop Entry] group
  awk -v key="$2" '/^\[/ { main = ($0 == "[Desktop Entry]") }
                   main && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}

man_renders() { # <page>: man's own lint (groff -ww through man's pipeline) and plain groff
  quiet env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$1" &&
    quiet groff -man -ww -z "$1"
}

sources() {
  local meta=$res/$id.metainfo.xml desktop=$res/$id.desktop
  check "metainfo validates" appstreamcli validate --no-net --strict "$meta"
  check "menu entry validates" desktop-file-validate "$desktop"
  check "manual page renders without warnings" man_renders "$res/palvora.1"
  # Software centres join the metainfo to the menu entry by the entry's file name.
  check "metainfo id is $id" same "$id" "$(xml_value "$meta" id)"
  check "launchable names the menu entry" same "$id.desktop" "$(xml_value "$meta" launchable)"
  check "launchable is a desktop id" same "desktop-id" "$(xml_value "$meta" launchable type)"
  check "metainfo provides the binary" same palvora "$(xml_value "$meta" provides/binary)"
  check "metainfo has a release for $version" same "$version" "$(xml_value "$meta" releases/release version)"
  check "release has a date" grep -Eq "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "$meta"
  check "manual page names version $version" grep -q "^\.TH PALVORA 1 .*\"Palvora $version\"" "$res/palvora.1"
  check "menu entry keeps the icon name" same palvora "$(desktop_key "$desktop" Icon)"
  check "program sets the same desktop file name" \
    grep -q "setDesktopFileName(QStringLiteral(\"$id\"))" "$src/src/app/main.cpp"
  # Every key the README lists is explained in the manual page.
  local key
  local keys
  keys=$(sed -n '/^## Settings/,/^## /s/^| `\([A-Za-z]*\)` |.*/\1/p' "$src/README.md")
  check "README lists the settings keys" test -n "$keys"
  for key in $keys; do
    check "manual page explains $key" grep -q "^\.B $key\$" "$res/palvora.1"
  done
}

installed() {
  local root=$scratch/root prefix=/usr
  if ! DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    failed=$((failed + 1))
    echo "FAIL: cmake --install"
    sed 's/^/    /' "$scratch/install.log"
    return
  fi
  local share=$root$prefix/share
  check "binary installed" test -x "$root$prefix/bin/palvora"
  check "menu entry installed under its id" test -f "$share/applications/$id.desktop"
  check "no menu entry under the old name" test ! -e "$share/applications/palvora.desktop"
  check "metainfo installed" test -f "$share/metainfo/$id.metainfo.xml"
  check "manual page installed" test -f "$share/man/man1/palvora.1.gz"
  check "installed tree validates" appstreamcli validate-tree --no-net --strict "$root"
  check "installed menu entry validates" desktop-file-validate "$share/applications/$id.desktop"
  local size
  for size in 16 22 24 32 48 64 128 256; do
    check "icon ${size}x$size" test -f "$share/icons/hicolor/${size}x$size/apps/palvora.png"
  done
  check "scalable icon" test -f "$share/icons/hicolor/scalable/apps/palvora.svg"
  # man finds the page through the installed tree's own man path.
  check "man finds the installed page" quiet env MANPATH="$share/man" man -w palvora
}

sources
installed
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
