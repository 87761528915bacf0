#!/usr/bin/env bash
# Runs a command with the environment of the tests (scripts/server-env.sh)
# turned to the Firebird 4.0 servers of scripts/firebird4-server.sh: the main
# server's variables name the 4.0 server that sees this machine's files, the
# second server's the 4.0 one that does not, and SR_TEST_FIREBIRD=4 tells the
# tests that apply to one line of servers only. CTest runs the tests of the
# real servers through it a second time (sr_add_firebird4_run).
set -euo pipefail
missing="run the tests through scripts/test.sh, or source scripts/server-env.sh after scripts/firebird4-server.sh start"
export SR_TEST_SERVER=${SR_FB4_SERVER:?$missing}
export SR_TEST_USER=SYSDBA
export SR_TEST_PASSWORD=${SR_FB4_PASSWORD:?$missing}
export SR_TEST_DIR=${SR_FB4_DATA:?$missing}
export SR_TEST_DB=${SR_FB4_DB:?$missing}
export SR_REMOTE_SERVER=${SR_FB4_REMOTE_SERVER:?$missing}
export SR_REMOTE_PASSWORD=$SR_FB4_PASSWORD
export SR_REMOTE_DATA=${SR_FB4_REMOTE_DATA:?$missing}
export SR_REMOTE_DATA_HOST=${SR_FB4_REMOTE_DATA_HOST:?$missing}
export SR_TEST_FIREBIRD=4
exec "$@"
