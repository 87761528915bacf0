#!/usr/bin/env bash
# Sets the machine up (packages, server, build) and starts the program.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/setup.sh"
# The server writes the working backup file into the program's working folder;
# when the server account cannot reach the usual one (a home folder closed to
# others), use a folder that lets in this user and the server alone, as the
# README explains.
if [ -z "${XDG_DATA_HOME:-}" ] &&
  ! sudo -u firebird test -w "${HOME:-/nonexistent}/.local/share/saverestore" 2>/dev/null; then
  export XDG_DATA_HOME=/var/tmp/saverestore-$(id -un)
  "$ROOT/scripts/server-work-folder.sh" "$XDG_DATA_HOME"
fi
exec "${SR_BUILD_DIR:-$ROOT/build}/bin/saverestore" "$@"
