#!/usr/bin/env bash
# Cross-builds the Windows layers of utils/ and files/ and Backup.dll with
# MinGW-w64 and runs their tests under wine, in a wine prefix kept inside the
# build folder. zstd is built first from Debian's sources, once.
#   scripts/windows-tests.sh [build folder]   (default: build/windows)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-$ROOT/build/windows}

"$ROOT/scripts/zstd-mingw.sh" "$BUILD_DIR/zstd"

werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S "$ROOT/windows" -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DSR_WERROR=$werror >/dev/null
cd "$BUILD_DIR"

# The first run makes the wine prefix while the compiler works; later runs
# find it made.
ctest -R '^wine_prefix$' --output-on-failure >prefix.log 2>&1 &
prefix=$!
built=0
cmake --build . -j 2 || built=$?
prefix_made=0
wait $prefix || prefix_made=$?
if [ $prefix_made -ne 0 ]; then
  cat prefix.log
  exit $prefix_made
fi
[ $built -eq 0 ] || exit $built

ctest --output-on-failure
