#!/usr/bin/env bash
# Builds what the Windows build of Palvora links against into a cache outside
# the clone: Qt (qtbase, from Debian's own source package, built for mingw-w64)
# and a static libjpeg-turbo (also from Debian's source). Does nothing when the
# cache was built from the same recipe already; a changed recipe rebuilds it.
#
#   packaging/windows/build-deps.sh           build when missing or stale
#   packaging/windows/build-deps.sh --check   exit 0 when up to date, else 1
#   packaging/windows/build-deps.sh --prefix  print the cache folder
#
# PALVORA_WIN_CACHE overrides the cache folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache=${PALVORA_WIN_CACHE:-/var/cache/palvora/qt6-mingw-6.4.2}
stamp=$cache/palvora-recipe
# Raise when the way the cache is built changes outside the files hashed below.
recipe_revision=1

recipe() {
  echo "revision $recipe_revision"
  dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
    qt6-base-dev-tools 2>/dev/null || true
  apt-cache showsrc qt6-base libjpeg-turbo 2>/dev/null | sed -n 's/^Version: /source /p' | sort -u
  cd "$here" && sha256sum mingw-w64.cmake qt6-base.options patches/*.patch
}

case ${1:-} in
  --prefix) echo "$cache"; exit 0 ;;
  --check) [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(recipe)" ]; exit ;;
  '') ;;
  *) echo "usage: $0 [--check|--prefix]" >&2; exit 2 ;;
esac

mkdir -p "$(dirname "$cache")"
exec 9>"$cache.lock"
flock 9
wanted=$(recipe)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  echo "build-deps: $cache is up to date"
  exit 0
fi

jobs=$(nproc)
work=$(dirname "$cache")/work
rm -rf "$work" "$cache"
mkdir -p "$work" "$cache"
cd "$work"

# Runs a step with its output in a log; on failure shows the log's end.
step() {
  local log=$work/$1.log; shift
  if ! "$@" > "$log" 2>&1; then
    echo "build-deps: failed: $*" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}
echo "build-deps: building Qt and libjpeg-turbo for Windows into $cache (60 CPU-minutes: up to an hour on 2 busy cores)"

# Sources from Debian's archive (scripts/setup --windows adds the deb-src entry).
step fetch apt-get source -qq --download-only qt6-base libjpeg-turbo
step unpack-qt dpkg-source -x --no-check qt6-base_*.dsc qtbase
step unpack-jpeg dpkg-source -x --no-check libjpeg-turbo_*.dsc jpeg
for p in "$here"/patches/qt6-base-*.patch; do
  patch -d qtbase -p1 --quiet < "$p"
done

# Qt records the toolchain file's path in its own toolchain file: keep a copy in the cache.
cp "$here/mingw-w64.cmake" "$cache/mingw-w64.cmake"
mapfile -t qt_options < <(grep -v '^\s*\(#\|$\)' "$here/qt6-base.options")
step qt-configure cmake -S qtbase -B qt-build -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$cache/mingw-w64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$cache" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  "${qt_options[@]}"
step qt-build ninja -C qt-build -j"$jobs"
step qt-install cmake --install qt-build

step jpeg-configure cmake -S jpeg -B jpeg-build -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$cache/mingw-w64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$cache" -DCMAKE_BUILD_TYPE=Release \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF \
  -DCMAKE_ASM_NASM_COMPILER=nasm
step jpeg-build ninja -C jpeg-build -j"$jobs"
step jpeg-install cmake --install jpeg-build

cd /
rm -rf "$work"
echo "$wanted" > "$stamp"
echo "build-deps: done, $(du -sh "$cache" | cut -f1) in $cache"
