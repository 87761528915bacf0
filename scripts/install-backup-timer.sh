#!/usr/bin/env bash
# Installs the program and the systemd units of the scheduled backups (README,
# "Unattended backups"): the program into PREFIX, saverestore-backup@.service,
# saverestore-backup@.timer and the alert of a failed job,
# saverestore-alert@.service, into UNIT_DIR, an example job and an example
# alert.conf into JOB_DIR.
# Run it as root after a build:
#
#     scripts/install-backup-timer.sh [build folder]      (default: build)
#
# PREFIX (/opt/saverestore), UNIT_DIR (/etc/systemd/system) and JOB_DIR
# (/etc/saverestore/jobs) may be set in the environment. Nothing is enabled:
# each job is, by `systemctl enable --now saverestore-backup@<name>.timer`.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-${SR_BUILD_DIR:-$ROOT/build}}
PREFIX=${PREFIX:-/opt/saverestore}
UNIT_DIR=${UNIT_DIR:-/etc/systemd/system}
JOB_DIR=${JOB_DIR:-/etc/saverestore/jobs}

install -d "$PREFIX" "$UNIT_DIR"
# The jobs name the password files: for root and the server's group only.
install -d -m 0750 "$JOB_DIR"
# The program finds libBackup.so and its shipped settings beside itself.
install -m 0755 "$BUILD_DIR/bin/saverestore" "$BUILD_DIR/bin/libBackup.so" \
  "$BUILD_DIR/bin/saverestore-hash" "$BUILD_DIR/bin/set-master-code.sh" "$PREFIX/"
install -m 0644 "$BUILD_DIR/bin/SaveRestoreDefaults.ini" "$PREFIX/"
install -m 0755 "$ROOT/scripts/systemd/saverestore-alert.sh" "$PREFIX/"
for unit in saverestore-backup@.service saverestore-backup@.timer saverestore-alert@.service; do
  sed -e "s|@PREFIX@|$PREFIX|g" -e "s|@JOB_DIR@|$JOB_DIR|g" "$ROOT/scripts/systemd/$unit" \
    >"$UNIT_DIR/$unit"
  chmod 0644 "$UNIT_DIR/$unit"
done
install -m 0640 "$ROOT/scripts/systemd/example.conf" "$JOB_DIR/example.conf.sample"
install -m 0640 "$ROOT/scripts/systemd/alert.conf" "$JOB_DIR/alert.conf.sample"

if [ "$UNIT_DIR" = /etc/systemd/system ] && [ -d /run/systemd/system ]; then
  systemctl daemon-reload
fi
echo "Installé : $PREFIX/saverestore, $UNIT_DIR/saverestore-backup@.{service,timer}," \
  "$UNIT_DIR/saverestore-alert@.service, $JOB_DIR/{example,alert}.conf.sample"
