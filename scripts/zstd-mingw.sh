#!/usr/bin/env bash
# Builds libzstd as a static library for the MinGW-w64 cross build, from
# Debian's own source package of the libzstd installed here (apt-get source),
# into a cache folder that later runs find made:
#   scripts/zstd-mingw.sh <cache folder>
# leaves <cache folder>/install/include/zstd.h and .../lib/libzstd.a.
# apt needs a deb-src line for that: one is added for the suites the system's
# own Debian sources name, when none is there yet.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${1:?cache folder}
mkdir -p "$CACHE"
CACHE=$(cd "$CACHE" && pwd)

stamp=$CACHE/install/.built
[ -e "$stamp" ] && exit 0

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The deb-src twin of /etc/apt/sources.list.d/debian.sources, or of the
# deb lines of sources.list, so that the source comes from the same release.
add_source_lines() {
  local list=/etc/apt/sources.list.d/saverestore-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      as_root tee "$list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      as_root tee "${list%.sources}.list" >/dev/null
  fi
  as_root apt-get update -q >/dev/null
}

apt-cache showsrc libzstd >/dev/null 2>&1 || add_source_lines

# The source of the installed libzstd-dev, or else that of the release: a
# mirror may keep the sources of the release's own suite only.
fetch_source() {
  local version codename
  version=$(dpkg-query -W -f='${Version}' libzstd-dev)
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  apt-get source -qq --download-only "libzstd=$version" >/dev/null 2>&1 ||
    apt-get source -qq --download-only "libzstd/$codename" >/dev/null
  dpkg-source -x ./*.dsc zstd >/dev/null
}

rm -rf "$CACHE/source" "$CACHE/build" "$CACHE/install"
mkdir -p "$CACHE/source"
(cd "$CACHE/source" && fetch_source)

# The library alone: multithreaded as on Linux (zstd's own Windows threads),
# no programs, no shared library.
cmake -S "$CACHE/source/zstd/build/cmake" -B "$CACHE/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$CACHE/install" \
  -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF \
  -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=ON -DZSTD_LEGACY_SUPPORT=OFF >/dev/null
cmake --build "$CACHE/build" -j2 >/dev/null
cmake --install "$CACHE/build" >/dev/null
touch "$stamp"
