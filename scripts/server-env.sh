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

# The second server of scripts/remote-server.sh, which sees neither /tmp nor
# /var/tmp of this machine: its address, SYSDBA's password (from its state
# folder once it is initialised), its data folder as the server names it and
# the same folder seen from here.
SR_REMOTE_PORT=${SR_REMOTE_PORT:-3051}
SR_REMOTE_DIR=${SR_REMOTE_DIR:-/var/tmp/saverestore-remote}
SR_REMOTE_SERVER=127.0.0.1/$SR_REMOTE_PORT
if [ -z "${SR_REMOTE_PASSWORD:-}" ] && [ -r "$SR_REMOTE_DIR/password" ]; then
  SR_REMOTE_PASSWORD=$(head -n 1 "$SR_REMOTE_DIR/password")
fi
SR_REMOTE_DATA=/tmp/data
SR_REMOTE_DATA_HOST=$SR_REMOTE_DIR/root/data
export SR_REMOTE_PORT SR_REMOTE_DIR SR_REMOTE_SERVER SR_REMOTE_PASSWORD SR_REMOTE_DATA SR_REMOTE_DATA_HOST

# The object store of scripts/object-store.sh (Swift's S3 API): its endpoint,
# the key and secret of its test account, its region.
SR_S3_PORT=${SR_S3_PORT:-8390}
SR_S3_DIR=${SR_S3_DIR:-/var/tmp/saverestore-s3}
SR_S3_ENDPOINT=http://127.0.0.1:$SR_S3_PORT
SR_S3_KEY=test:tester
SR_S3_SECRET=testing
SR_S3_REGION=us-east-1
export SR_S3_PORT SR_S3_DIR SR_S3_ENDPOINT SR_S3_KEY SR_S3_SECRET SR_S3_REGION

# The Firebird 4.0 servers of scripts/firebird4-server.sh. The first sees
# this machine's /tmp and /var/tmp as the main server does, so its data folder
# is the test folder; it has a test database of its own, as a 4.0 server
# opens no database of a 3.0 one. The second sees neither, as the second
# server above. One SYSDBA password for both. The Debian 13 tree they run
# from holds Firebird 4.0's client library too.
SR_FB4_PORT=${SR_FB4_PORT:-3052}
SR_FB4_REMOTE_PORT=${SR_FB4_REMOTE_PORT:-3053}
SR_FB4_DIR=${SR_FB4_DIR:-/var/tmp/saverestore-fb4}
SR_FB4_TREE=${SR_FB4_TREE:-/var/cache/saverestore/firebird4-trixie}
SR_FB4_SERVER=127.0.0.1/$SR_FB4_PORT
if [ -z "${SR_FB4_PASSWORD:-}" ] && [ -r "$SR_FB4_DIR/password" ]; then
  SR_FB4_PASSWORD=$(head -n 1 "$SR_FB4_DIR/password")
fi
SR_FB4_DATA=$SR_TEST_DIR
SR_FB4_DB=${SR_FB4_DB:-$SR_TEST_DIR/test-fb4.fdb}
SR_FB4_REMOTE_SERVER=127.0.0.1/$SR_FB4_REMOTE_PORT
SR_FB4_REMOTE_DATA=/tmp/data
SR_FB4_REMOTE_DATA_HOST=$SR_FB4_DIR/remote/root/data
export SR_FB4_PORT SR_FB4_REMOTE_PORT SR_FB4_DIR SR_FB4_TREE SR_FB4_SERVER SR_FB4_PASSWORD SR_FB4_DATA SR_FB4_DB \
  SR_FB4_REMOTE_SERVER SR_FB4_REMOTE_DATA SR_FB4_REMOTE_DATA_HOST
