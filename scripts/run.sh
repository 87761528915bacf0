#!/usr/bin/env bash
# Sets the machine up (packages, server, build) and starts the program.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/setup.sh"
# The server writes the working backup file into the user's data folder; when
# the server account cannot reach the usual one (a home folder closed to
# others), use a folder it can write, as the README explains.
if [ -z "${XDG_DATA_HOME:-}" ] && ! sudo -u firebird test -w "${HOME:-/nonexistent}/.local/share" 2>/dev/null; then
  export XDG_DATA_HOME=/var/tmp/saverestore-$(id -un)
  install -d -m 0777 "$XDG_DATA_HOME" "$XDG_DATA_HOME/saverestore"
fi
exec "${SR_BUILD_DIR:-$ROOT/build}/bin/saverestore" "$@"
