#!/usr/bin/env bash
# Starts the Firebird 3.0 server on 127.0.0.1:3050 when it is not running yet.
# There is no init system here: fbguard is started directly under the firebird account.
#
# A server that cannot open its security database refuses every login, and
# stays so across restarts: such a database is put aside and a fresh one made
# as Debian's package makes it (security.sql, then SYSDBA's password from
# SYSDBA.password), saying so, so that a damaged machine is mended here
# rather than failing every later run.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/server-process.sh"

RUN_DIR=/var/run/firebird3.0
PID_FILE=$RUN_DIR/firebird.pid
SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
SECURITY_SQL=/usr/share/firebird/3.0/security.sql
PASSWORD_FILE=/etc/firebird/3.0/SYSDBA.password

server_listens() {
  (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null
}

sysdba_password() {
  (set +u; . "$PASSWORD_FILE"; printf '%s' "$ISC_PASSWORD")
}

# What the server answers SYSDBA's login; empty when it takes it.
login_failure() {
  fbsvcmgr 127.0.0.1/3050:service_mgr -user SYSDBA -password "$(sysdba_password)" \
    -info_server_version 2>&1 >/dev/null || true
}

# Its first page is no header page: the server cannot open it.
header_damaged() {
  [ -f "$SECURITY_DB" ] && [ "$(od -An -tu1 -N1 "$SECURITY_DB" | tr -d ' ')" != 1 ]
}

# What keeps SYSDBA out, asked three times a second apart; empty when a
# login went through, or when only the password differs (a healthy security
# database that someone else keeps: left alone).
security_failure() {
  local failure
  for _ in 1 2 3; do
    failure=$(login_failure)
    if [ -z "$failure" ] || grep -qi 'user name and password are not defined' <<<"$failure"; then
      return 0
    fi
    sleep 1
  done
  printf '%s' "$failure"
}

start_server() {
  for dir in "$RUN_DIR" /tmp/firebird; do
    install -d -m 0770 -o firebird -g firebird "$dir"
  done
  if ! pidof /usr/sbin/fbguard >/dev/null; then
    rm -f "$PID_FILE"
    start-stop-daemon --start --quiet --chuid firebird --pidfile "$PID_FILE" \
      --exec /usr/sbin/fbguard -- -daemon -forever -pidfile "$PID_FILE"
  fi
  for _ in $(seq 1 100); do
    server_listens && return 0
    sleep 0.1
  done
  echo "The Firebird server did not start listening on 127.0.0.1:3050" >&2
  return 1
}

stop_server() {
  local pid
  for pid in $(pidof /usr/sbin/fbguard) $(pidof /usr/sbin/firebird); do
    stop_process "$pid"
  done
}

# A fresh security database in the place of the damaged one, which is kept
# beside it for whoever wants to look at it.
remake_security_database() {
  local aside
  aside="$SECURITY_DB.damaged-$(date +%Y%m%d-%H%M%S)"
  echo "The Firebird server cannot open its security database $SECURITY_DB:" \
    "it is moved to $aside and a fresh one is made from $SECURITY_SQL" >&2
  stop_server
  mv "$SECURITY_DB" "$aside"
  local fresh
  fresh=$(mktemp -d)
  chown firebird:firebird "$fresh"
  runuser -u firebird -- env LANG=C bash -euc '
    echo "create database '\''$1'\'';" | isql-fb -q
    gfix -user SYSDBA -write async "$1"
    isql-fb -q -user SYSDBA -i "$2" "$1"
    gfix -user SYSDBA -write sync "$1"' _ "$fresh/security3.fdb" "$SECURITY_SQL"
  install -o firebird -g firebird -m 0660 "$fresh/security3.fdb" "$SECURITY_DB"
  rm -rf "$fresh"
  local password
  password=$(sysdba_password | sed "s/'/''/g")
  echo "create or alter user sysdba password '$password';" |
    runuser -u firebird -- env LANG=C isql-fb -q -user SYSDBA "$SECURITY_DB"
}

if header_damaged; then
  remake_security_database
fi
server_listens || start_server
failure=$(security_failure)
if [ -n "$failure" ]; then
  echo "$failure" >&2
  remake_security_database
  start_server
  failure=$(security_failure)
  [ -z "$failure" ] || { echo "$failure" >&2; exit 1; }
fi
