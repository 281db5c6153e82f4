#!/usr/bin/env bash
# The Debian package as a user gets it: scripts/package builds it (lintian finds no error),
# apt-get installs it, the installed program answers --version and, in the tray on a private
# X server, the menu entry's actions (one of them a break), its menu entries, icons, manual page and metainfo are where the desktop
# looks for them, and apt-get purge takes every file away again.
# Usage: package_test.sh <source dir> <project version>
# Needs root for apt-get; without it (or without apt-get) it exits 77, which CTest reports as
# skipped. A palvora installed by someone else is never touched: the test is skipped then.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
src=$1 version=$2

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root (run the tests as root)"
command -v apt-get >/dev/null && command -v dpkg >/dev/null || skip "apt-get and dpkg are missing"
# One package test per machine at a time: two would install and purge the same package.
exec 9>/tmp/palvora-package-test.lock
flock -n 9 || skip "another package test is running on this machine"
if dpkg -s palvora >/dev/null 2>&1; then
  skip "palvora is installed already; this test does not remove it (apt-get purge palvora first if it is a leftover)"
fi

e2e_init
installed=0
purge() { apt-get purge -y -o DPkg::Lock::Timeout=300 palvora >"$E2E_TMP/purge.log" 2>&1; }
# Whatever happens, the machine is left without the package.
trap '[ "$installed" = 1 ] && purge; e2e_cleanup' EXIT

log=$E2E_TMP/package.log
deb=$("$src/scripts/package" 2>"$log" | tail -n1)
check "scripts/package builds the .deb and lintian finds no error" test -f "$deb" || {
  tail -n 40 "$log"; e2e_finish; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
check "its version is the project's ($(field Version))" test "$(field Version)" = "$version"
check "its dependencies come from the libraries it links ($(field Depends))" \
  sh -c "dpkg-deb -f '$deb' Depends | grep -q 'libqt6widgets6 (>= ' "
check "it has a long description" test "$(field Description | wc -l)" -ge 3

# Directories of the package that exist before it comes must stay; the others must go again.
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$')
new_dirs=()
for p in "${paths[@]}"; do
  [ -e "$p" ] && [ ! -d "$p" ] && echo "  note: $p exists before the package is installed"
  [ -d "$p" ] || new_dirs+=("$p")
done

export DEBIAN_FRONTEND=noninteractive
install_deb() { apt-get install -y -o DPkg::Lock::Timeout=300 "$deb" >"$E2E_TMP/install.log" 2>&1; }
installed=1
if ! check "apt-get installs the package" install_deb; then
  cat "$E2E_TMP/install.log"; e2e_finish; exit 1
fi
mapfile -t listed < <(dpkg -L palvora)
files=()
for p in "${listed[@]}"; do [ -d "$p" ] || files+=("$p"); done
lists() { printf '%s\n' "${listed[@]}" | grep -qx "$1"; }

check "palvora is on the PATH at /usr/bin/palvora" test "$(command -v palvora)" = /usr/bin/palvora
start_xvfb
start_openbox
# The version as the program shows it: 1.0.2.55 reads "Palvora 1.0 release 2".
IFS=. read -r major minor release _ <<<"$version"
out=$(/usr/bin/palvora --version 2>&1); rc=$?
check "the installed palvora --version says \"$out\" (exit $rc)" \
  test "$rc" = 0 -a "$out" = "Palvora $major.$minor release $release"

# Every menu entry is valid, starts the installed program and names an icon the package puts
# into the hicolor theme, each PNG in the folder of its own size.
desktops=($(printf '%s\n' "${files[@]}" | grep '^/usr/share/applications/.*\.desktop$'))
check "the package has a menu entry (${desktops[*]})" test "${#desktops[@]}" -ge 1
for d in "${desktops[@]}"; do
  check "$d passes desktop-file-validate" desktop-file-validate "$d"
  exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$d" | head -n1)
  check "$d starts $exec_cmd, the installed program" test "$(command -v "$exec_cmd")" = /usr/bin/palvora
  icon=$(sed -n 's/^Icon=//p' "$d" | head -n1)
  icons=($(printf '%s\n' "${files[@]}" | grep -E "^/usr/share/icons/hicolor/[^/]+/apps/$icon\.(png|svg)$"))
  check "$d's icon \"$icon\" is in the hicolor theme (${#icons[@]} files)" test "${#icons[@]}" -ge 2
done
pngs=($(printf '%s\n' "${files[@]}" | grep -E '^/usr/share/icons/hicolor/[0-9]+x[0-9]+/apps/.*\.png$'))
for png in "${pngs[@]}"; do
  want=$(echo "$png" | sed -E 's|.*/hicolor/([0-9]+x[0-9]+)/.*|\1|')
  got=$(identify -format '%wx%h' "$png" 2>&1)
  check "$png is $want (got $got)" test "$got" = "$want"
done
check "the hicolor theme holds a scalable icon" \
  sh -c "printf '%s\n' \"\$@\" | grep -q '^/usr/share/icons/hicolor/scalable/apps/.*\.svg$'" _ "${files[@]}"

# The manual page and the metainfo.
check "the package holds a manual page" \
  sh -c "printf '%s\n' \"\$@\" | grep -q '^/usr/share/man/man1/palvora\.1\.gz$'" _ "${files[@]}"
check "the package holds AppStream metainfo" \
  sh -c "printf '%s\n' \"\$@\" | grep -q '^/usr/share/metainfo/.*\.metainfo\.xml$'" _ "${files[@]}"
for man in $(printf '%s\n' "${files[@]}" | grep '^/usr/share/man/man1/.*\.1\.gz$'); do
  check "$man is a roff manual page" sh -c "zcat '$man' | grep -q '^\.TH '"
done
for meta in $(printf '%s\n' "${files[@]}" | grep '^/usr/share/metainfo/.*\.xml$'); do
  check "$meta passes appstreamcli validate --no-net" appstreamcli validate --no-net "$meta"
  launch=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$meta")
  check "$meta launches a desktop file of the package ($launch)" lists "/usr/share/applications/$launch"
done

# The menu entry's actions, as a launcher or dock runs them, ask the installed program in the
# tray: a pause for an hour, its end, and one break, which stores where it stopped.
picture_folder
solid_jpeg "$pics/one.jpg" 320x240 '#00ff00'
write_file "$ini" '[PROGRAM]\nDirImage=%s/\ntmrShowDuration=3\ntmrChangePicture=3\n' "$pics"
entry=/usr/share/applications/org.palvora.Palvora.desktop
action_exec() { sed -n "/^\[Desktop Action $1\]/,/^\[/s/^Exec=//p" "$entry" | head -n1; }
# run_action <action>: its command line, as the desktop runs it; the exit code.
run_action() { local cmd; cmd=$(action_exec "$1"); [ -n "$cmd" ] && eval "$cmd" >/dev/null 2>>"$E2E_TMP/actions.log"; }
status_is() { [ "$(/usr/bin/palvora --status --json 2>/dev/null | jq -r .state)" = "$1" ]; }
check "the menu entry offers its actions" \
  test "$(sed -n 's/^Actions=//p' "$entry")" = "TakeBreak;Pause;Resume;"
QT_LOGGING_RULES="palvora.*=true" spawn /usr/bin/palvora 2>"$E2E_TMP/resident.log"
resident=$!
check "the installed program in the tray answers" eventually 60 /usr/bin/palvora --status
check "\"Pause for an hour\" runs $(action_exec Pause)" run_action Pause
check "and breaks are paused for an hour" \
  eval '/usr/bin/palvora --status --json | jq -e ".state == \"paused\" and .paused_until_in > 3500"'
check "\"Resume breaks\" runs $(action_exec Resume)" run_action Resume
check "and breaks count again" status_is counting
check "\"Take a break now\" runs $(action_exec TakeBreak)" run_action TakeBreak
check "the installed program shows the picture" eventually 60 grep -q "showing $pics/one.jpg" "$E2E_TMP/resident.log"
check "the break ends by itself" eventually 60 grep -q "break ran to its end" "$E2E_TMP/resident.log"
check "the break stored its position" eventually 10 grep -q '^ImgFileName=one.jpg' "$ini"
# The history window comes from a module of its own, loaded on first use.
check "the package holds the history window's module" \
  sh -c "printf '%s\n' \"\$@\" | grep -q '^/usr/lib/.*/palvora/palvora-history-window\.so$'" _ "${files[@]}"
check "palvora --history asks the installed program in the tray" /usr/bin/palvora --history
check "which opens its Break history window" eventually 30 \
  eval 'xdotool search --onlyvisible --name "^Break history" | grep -q .'
check "the window is the program's in the tray" \
  eval 'test "$(xdotool getwindowpid "$(xdotool search --onlyvisible --name "^Break history" | head -n1)")" = "$resident"'
signal_ours -TERM "$resident"
wait_exit 30 "$resident"

# Purge, and nothing of the package is left.
installed=0
check "apt-get purge removes the package" purge || cat "$E2E_TMP/purge.log"
check "dpkg knows nothing of palvora any more" sh -c '! dpkg -s palvora >/dev/null 2>&1'
left=()
for p in "${files[@]}" "${new_dirs[@]}"; do [ -e "$p" ] && left+=("$p"); done
check "no file or new folder of the package is left (${left[*]:-none})" test "${#left[@]}" -eq 0
e2e_finish
