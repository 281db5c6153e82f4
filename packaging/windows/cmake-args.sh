#!/usr/bin/env bash
# Prints the CMake options that configure a Windows (mingw-w64) build of Palvora
# against the Qt cache that build-deps.sh makes:
#   cmake -S . -B build/win -G Ninja $(packaging/windows/cmake-args.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$("$here/build-deps.sh" --prefix)
# The cache is the find root (Qt's own toolchain file does the same): Qt and libjpeg are found
# there, mingw's zlib and system libraries under the toolchain's root.
echo "-DCMAKE_TOOLCHAIN_FILE=$here/mingw-w64.cmake" \
     "-DCMAKE_FIND_ROOT_PATH=$prefix" \
     "-DCMAKE_PREFIX_PATH=$prefix/lib/cmake" \
     "-DQT_HOST_PATH=/usr" \
     "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake" \
     "-DPALVORA_BUILD_BENCH=OFF"
