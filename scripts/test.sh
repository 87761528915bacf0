#!/usr/bin/env bash
# Sets the machine up (packages, server, build), starts the second server of
# the tests of a remote server, the object store and the Firebird 4.0
# servers, and runs every test.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/remote-server.sh" start
"$ROOT/scripts/object-store.sh" start
"$ROOT/scripts/firebird4-server.sh" start
. "$ROOT/scripts/server-env.sh"
"$ROOT/scripts/prepare-test-data.sh"
cd "${SR_BUILD_DIR:-$ROOT/build}"
ctest --output-on-failure "$@"
