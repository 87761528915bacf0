#!/usr/bin/env bash
# Run by saverestore-alert@<name>.service once saverestore-backup@<name>.service
# has failed: runs the administrator's ALERT_COMMAND (alert.conf beside the
# jobs) with sh, with the job's name, the last lines of its journal and the
# JSON summary of the failed run in its environment, and those lines on its
# standard input. Its exit status is the command's.
#
#     saverestore-alert.sh NAME
set -u
job=${1:?usage: saverestore-alert.sh NAME}
unit="saverestore-backup@$job.service"
if [ -z "${ALERT_COMMAND:-}" ]; then
  echo "Pas de commande d'alerte (ALERT_COMMAND) : l'échec de $unit se voit dans systemctl --failed" >&2
  exit 0
fi
journal=$(journalctl --unit="$unit" --lines="${ALERT_LINES:-30}" --output=cat --no-pager 2>&1)
# The program's --json summary is the run's last line that is a JSON object.
summary=$(printf '%s\n' "$journal" | grep '^{' | tail -n 1)
export SAVERESTORE_JOB="$job" SAVERESTORE_UNIT="$unit" SAVERESTORE_JOURNAL="$journal" \
  SAVERESTORE_SUMMARY="$summary"
sh -c "$ALERT_COMMAND" <<<"$journal"
