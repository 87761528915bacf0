#!/usr/bin/env bash
# Cross-builds the Windows layers of utils/ with MinGW-w64 and runs their
# tests under wine, in a wine prefix kept inside the build folder.
#   scripts/windows-tests.sh [build folder]   (default: build/windows)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-$ROOT/build/windows}

werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S "$ROOT/windows" -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DSR_WERROR=$werror >/dev/null
cmake --build "$BUILD_DIR"
cd "$BUILD_DIR"
ctest --output-on-failure
