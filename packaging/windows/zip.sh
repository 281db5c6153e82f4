#!/usr/bin/env bash
# Makes the portable Windows zip from a Windows build folder:
#   packaging/windows/zip.sh <build dir> <output.zip>
# The zip holds one folder, Palvora/, with palvora.exe, the Qt DLLs and plugins it loads, the
# mingw runtime DLLs they need (found by following the DLL imports), and a qt.conf that tells
# Qt its plugins are beside the program. Everything is stripped of debugging symbols.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
out=$(realpath -m "$2")
qt=$("$here/build-deps.sh" --prefix)
triplet=x86_64-w64-mingw32
exe=$build/src/app/palvora.exe
[ -f "$exe" ] || { echo "zip: no $exe; build first" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir=$stage/Palvora
mkdir -p "$dir"
cp "$exe" "$dir/"
# Plugins: the Windows platform and style, and the image formats Qt reads beyond PNG and BMP.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll \
              imageformats/qgif.dll imageformats/qico.dll imageformats/qjpeg.dll; do
  mkdir -p "$dir/$(dirname "$plugin")"
  cp "$qt/plugins/$plugin" "$dir/$plugin"
done
printf '[Paths]\nPrefix = .\nPlugins = .\n' > "$dir/qt.conf"

# The DLLs these import, followed through their own imports. Windows' own DLLs are not in
# these folders and stay out.
search=("$qt/bin" "$(dirname "$($triplet-g++-posix -print-file-name=libstdc++-6.dll)")"
        "$(dirname "$($triplet-gcc-posix -print-file-name=libwinpthread-1.dll)")"
        "/usr/$triplet/lib")
declare -A seen=()
queue=("$dir/palvora.exe" "$dir"/*/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r name; do
    key=${name,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for d in "${search[@]}"; do
      if [ -f "$d/$name" ]; then
        cp "$d/$name" "$dir/$name"
        queue+=("$dir/$name")
        break
      fi
    done
  done < <($triplet-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
find "$dir" -name '*.exe' -o -name '*.dll' | xargs $triplet-strip --strip-unneeded
rm -f "$out"
(cd "$stage" && zip -qr -X "$out.tmp" Palvora)
mv "$out.tmp" "$out"
echo "$out"
