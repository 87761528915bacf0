#!/usr/bin/env bash
# Times the program's backup and restore, clicked in its real window, against
# gbak over the service manager followed by the zstd, gzip and cp command
# lines, its verified backup against gbak's backup followed by gbak's restore,
# its command line against its window, and its restore over an existing
# database against the same protection by hand, on databases of about 50 and
# 500 MB; prints medians, ratios, the phases of the program's operations and
# its peak memory. Results: bench/e2e/README.md.
#
#   bench/e2e/run.sh [--quick] [--only NAMES] [rounds of 500 MB [rounds of 50 MB]]
#
#   rounds   measured rounds per database, after a warm-up (default 3 and 5);
#            every contender runs once per round, in turns
#   --quick  the 50 MB database only
#   --only   a comma-separated list of the comparisons to run (all by default):
#              compare  backups and restores against gbak and zstd, gzip, cp
#              verify   the verified backup against gbak -b then gbak -rep
#              cli      saverestore backup|restore against the window
#              protect  the restore over an existing database (safety copy
#                       first) against the same to a new path, and against
#                       gbak -b, zstd, zstd -d, gbak -rep by hand
#              pages    page-level backups (.nbz) by the command line on a copy
#                       of the database: level 0, and level 1 after 1 % of the
#                       rows of ORDERS changed in one range, against the .gbz
#                       backup; the restore of levels 0 + 1 against the .gbz
#                       restore; the restore over an existing database (its
#                       safety copy a page-level level 0) against the plain one
#              s3       (only when named) saverestore backup|restore with an
#                       object of the store of scripts/object-store.sh
#                       (started here) against the same with a local .gbz
#              remote   (only when named, and alone) saverestore backup|restore
#                       on a database of the second server, which cannot see
#                       the program's files (scripts/remote-server.sh, started
#                       here), against gbak streaming through its service
#                       manager with zstd, and gbak using the server's disk;
#                       500 MB only, `rounds` of it
#
# The build is $SR_BUILD_DIR (default build/). SR_BENCH_FIREBIRD=4 runs it
# against the Firebird 4.0 server (bench/firebird4.sh; the comparison remote
# stays on the 3.0 second server). The comparison compare takes 6
# minutes on a quiet machine with 2 cores, 15 on a busy one; verify and cli,
# with 5 rounds of 500 MB and 1 of 50 MB, 9 to 18 minutes on a busy one. The
# databases are built once in /var/tmp/saverestore-bench/e2e and kept; delete
# a .fdb to build it again.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${SR_BUILD_DIR:-$ROOT/build}
WORK=/var/tmp/saverestore-bench/e2e
QUICK=no
ONLY=()
while [ $# -gt 0 ]; do
  case $1 in
    --quick) QUICK=yes; shift ;;
    --only) ONLY=(--only "$2"); shift 2 ;;
    *) break ;;
  esac
done
LARGE_RUNS=${1:-3}
SMALL_RUNS=${2:-5}

. "$ROOT/scripts/server-env.sh"

. "$ROOT/bench/firebird4.sh"

# The server account writes the backups and the working file here.
make_folder() {
  install -d -m 0777 "$WORK"
  chown firebird:firebird "$WORK" 2>/dev/null || true
  # The working folders of the window and the command line, which the
  # program accepts only closed to all but this user and the server.
  "$ROOT/scripts/server-work-folder.sh" "$WORK/xdg-data" bench_e2e
  "$ROOT/scripts/server-work-folder.sh" "$WORK/xdg-data" saverestore
}

# What the machine is doing when the rounds start.
print_machine() {
  echo "cores: $(nproc)   load: $(cut -d' ' -f1-3 /proc/loadavg)   zstd $(zstd -V | grep -o 'v[0-9.]*')"
}

make_folder
cmake --build "$BUILD_DIR" --target bench_e2e >/dev/null
if [[ ,${ONLY[1]:-}, == *,s3,* ]]; then
  "$ROOT/scripts/object-store.sh" start >/dev/null
  export AWS_ACCESS_KEY_ID=$SR_S3_KEY AWS_SECRET_ACCESS_KEY=$SR_S3_SECRET AWS_REGION=$SR_S3_REGION
  export AWS_ENDPOINT_URL=$SR_S3_ENDPOINT
  unset AWS_PROFILE
fi
export QT_QPA_PLATFORM=offscreen

if [[ ,${ONLY[1]:-}, == *,remote,* ]]; then
  "$ROOT/scripts/remote-server.sh" start >/dev/null
  . "$ROOT/scripts/server-env.sh" # the second server's password, once initialised
  SR_TEST_SERVER=$SR_REMOTE_SERVER SR_TEST_USER=SYSDBA SR_TEST_PASSWORD=$SR_REMOTE_PASSWORD \
    bash "$ROOT/bench/make-database.sh" "$SR_REMOTE_DATA/db-500.fdb" 120 \
    "$SR_REMOTE_DATA_HOST/db-500.fdb"
  print_machine
  "$BUILD_DIR/bin/bench_e2e" "${ONLY[@]}" "$WORK" "$LARGE_RUNS" "$SR_REMOTE_DATA/db-500.fdb"
  echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

bash "$ROOT/bench/make-database.sh" "$WORK/db-50.fdb" 12
[ $QUICK = yes ] || bash "$ROOT/bench/make-database.sh" "$WORK/db-500.fdb" 120

print_machine
PLAN=("$SMALL_RUNS" "$WORK/db-50.fdb")
[ $QUICK = yes ] || PLAN+=("$LARGE_RUNS" "$WORK/db-500.fdb")
"$BUILD_DIR/bin/bench_e2e" "${ONLY[@]}" "$WORK" "${PLAN[@]}"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
