#!/usr/bin/env bash
# Sets the machine up (packages, server, build) and runs every test.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/setup.sh"
. "$ROOT/scripts/server-env.sh"
"$ROOT/scripts/prepare-test-data.sh"
cd "${SR_BUILD_DIR:-$ROOT/build}"
ctest --output-on-failure "$@"
