#!/usr/bin/env bash
# Runs bench_progress on the benchmark databases of about 50 and 500 MB (built
# by bench/e2e/run.sh's make-database.sh, kept in /var/tmp/saverestore-bench/e2e)
# and on one whose one table holds most of the data. Results:
# bench/progress/README.md.
#
#   bench/progress/run.sh [--quick]      --quick: the 50 MB database only
#
# SR_BENCH_FIREBIRD=4 runs it against the Firebird 4.0 server
# (bench/firebird4.sh).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${SR_BUILD_DIR:-$ROOT/build}
WORK=/var/tmp/saverestore-bench/e2e
. "$ROOT/scripts/server-env.sh"
. "$ROOT/bench/firebird4.sh"

install -d -m 0777 "$WORK"
chown firebird:firebird "$WORK" 2>/dev/null || true
# The program's working folder, closed to all but this user and the server.
"$ROOT/scripts/server-work-folder.sh" "$WORK/xdg-data" bench_progress
cmake --build "$BUILD_DIR" --target bench_progress >/dev/null
bash "$ROOT/bench/make-database.sh" "$WORK/db-50.fdb" 12
DATABASES=("$WORK/db-50.fdb")
if [ "${1:-}" != --quick ]; then
  bash "$ROOT/bench/make-database.sh" "$WORK/db-500.fdb" 120
  skewed=$WORK/db-skewed.fdb
  if [ ! -f "$skewed" ]; then
    echo "Building $skewed (about 300 MB, a few minutes)..."
    { echo "CREATE DATABASE '$SR_TEST_SERVER:$skewed' USER '$SR_TEST_USER' PASSWORD '$SR_TEST_PASSWORD'"
      echo "  PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;"
      cat "$ROOT/bench/progress/make-skewed-database.sql"; } | isql-fb -q -b || { rm -f "$skewed"; exit 1; }
  fi
  DATABASES+=("$WORK/db-500.fdb" "$skewed")
fi
echo "cores: $(nproc)   load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BUILD_DIR/bin/bench_progress" "$WORK" "${DATABASES[@]}"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
