#!/usr/bin/env bash
# The fuzz targets of tests/faults/fuzz, for CTest:
#   fuzz.sh build <build-dir>                 builds them with clang and libFuzzer
#   fuzz.sh run <build-dir> <target> <seconds> runs fuzz_<target> that long on a
#                                             copy of its seed corpus
# A crash, a sanitizer report or a leak fails the run; the input that caused it
# is kept in <build-dir> as <target>-crash-*, <target>-leak-* or <target>-timeout-*.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)

case "${1:-}" in
build)
  CC=clang CXX=clang++ cmake -S "$HERE" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$2"
  ;;
run)
  build=$2 target=$3 seconds=$4
  # In memory where there is such a folder: fuzz_unzip writes a file every run.
  scratch=$(mktemp -d -p "$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
  trap 'rm -rf "$scratch"' EXIT
  mkdir "$scratch/corpus"
  # New inputs go to the first folder, so the seeds in the repository stay as they are.
  # UnZip accepts zstd windows of 2 GiB, which a frame header of a few bytes can
  # ask for: that much is reserved, not touched, so single allocations may pass
  # the memory limit that the pages actually used are held to.
  FUZZ_WORK_DIR="$scratch/work" "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=4096 -artifact_prefix="$build/$target-" -print_final_stats=1 \
    "$scratch/corpus" "$HERE/corpus/$target"
  ;;
*)
  echo "usage: $0 build <build-dir> | run <build-dir> <target> <seconds>" >&2
  exit 2
  ;;
esac
