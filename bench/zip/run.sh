#!/usr/bin/env bash
# Compares Zip and UnZip of libBackup.so with the zstd and gzip command lines
# on a real backup file of a few hundred megabytes, and on a quarter of it to
# show that memory does not follow the size of the file.
#
#   bench/zip/run.sh [runs]          (default 5 runs, median shown)
#
# The database and its backup are made once in /var/tmp/saverestore-bench
# and kept; delete the folder to make them again.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${SR_BUILD_DIR:-$ROOT/build}
RUNS=${1:-5}
WORK=/var/tmp/saverestore-bench
DB=$WORK/bench.fdb
GBK=$WORK/bench.gbk
QUARTER=$WORK/bench-quarter.gbk

. "$ROOT/scripts/server-env.sh"

make_folder() {
  install -d -m 0777 "$WORK"
  chown firebird:firebird "$WORK" 2>/dev/null || true
}

make_backup() {
  [ -f "$GBK" ] && [ -f "$QUARTER" ] && return
  echo "Backing the database up to $GBK with gbak -se..."
  rm -f "$GBK"
  # Kept to set the compression time beside the time of the backup itself.
  /usr/bin/time -f %e -o "$WORK/gbak-seconds" \
    gbak -b -g -l -nt -se "$SR_TEST_SERVER:service_mgr" -user "$SR_TEST_USER" \
    -pass "$SR_TEST_PASSWORD" "$DB" "$GBK"
  head -c $(($(stat -c %s "$GBK") / 4)) "$GBK" >"$QUARTER"
}

make_folder
cmake --build "$BUILD_DIR" --target bench_zip >/dev/null
bash "$ROOT/bench/make-database.sh" "$DB" 100
make_backup
echo "Database: $(du -m "$DB" | cut -f1) MB   backup: $(du -m "$GBK" | cut -f1) MB," \
  "written by gbak -se in $(cat "$WORK/gbak-seconds" 2>/dev/null || echo '?') s   cores: $(nproc)"
echo
"$BUILD_DIR/bin/bench_zip" "$GBK" "$RUNS" --levels
echo
"$BUILD_DIR/bin/bench_zip" "$QUARTER" "$RUNS"
