#!/usr/bin/env bash
# Makes the folder that the Firebird server account can write, and a small
# test database in it, unless both are there already.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/server-env.sh"

# The server runs as "firebird" and makes its databases there; the tests run
# as root. No one else may change what is in it.
install -d -m 0770 "$SR_TEST_DIR"
chown firebird:firebird "$SR_TEST_DIR"

if [ ! -f "$SR_TEST_DB" ]; then
  (cd "$SR_TEST_DIR" && sed "s|@DB@|$SR_TEST_SERVER:$SR_TEST_DB|" "$ROOT/scripts/test-db.sql" |
    isql-fb -q -user "$SR_TEST_USER" -password "$SR_TEST_PASSWORD")
fi

# The same database on the Firebird 4.0 server, once it runs: a 4.0 server
# opens no database of a 3.0 one. The password travels in the environment.
if [ -n "${SR_FB4_PASSWORD:-}" ] && [ ! -f "$SR_FB4_DB" ]; then
  (cd "$SR_TEST_DIR" && sed "s|@DB@|$SR_FB4_SERVER:$SR_FB4_DB|" "$ROOT/scripts/test-db.sql" |
    ISC_USER=SYSDBA ISC_PASSWORD=$SR_FB4_PASSWORD isql-fb -q)
fi
