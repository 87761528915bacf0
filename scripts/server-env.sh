#!/usr/bin/env bash
# Sourced by the test and run scripts: how the tests and the demo reach the
# local Firebird server, and the folder that the server account can write.
SR_TEST_SERVER=${SR_TEST_SERVER:-localhost}
SR_TEST_USER=${SR_TEST_USER:-SYSDBA}
if [ -z "${SR_TEST_PASSWORD:-}" ]; then
  SR_TEST_PASSWORD=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password)
fi
SR_TEST_DIR=${SR_TEST_DIR:-/var/tmp/saverestore-test}
SR_TEST_DB=${SR_TEST_DB:-$SR_TEST_DIR/test.fdb}
export SR_TEST_SERVER SR_TEST_USER SR_TEST_PASSWORD SR_TEST_DIR SR_TEST_DB
