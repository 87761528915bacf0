#!/usr/bin/env bash
# A second Firebird 3.0 SuperServer on 127.0.0.1, for the tests and the
# benchmark of a remote server: a server that cannot see the program's files.
# It runs in a mount namespace of its own, in which /tmp is its state folder's
# root/ and /var/tmp an empty tmpfs, so it sees neither the host's /tmp nor
# /var/tmp (the test folders, the program's working folders). Run as root.
#
#   scripts/remote-server.sh init     its configuration and security database
#   scripts/remote-server.sh start    starts it (init first when needed) and
#                                     waits until its service manager answers
#   scripts/remote-server.sh stop     stops it by its PID: TERM, KILL after 10 s
#   scripts/remote-server.sh status   its version, through the service manager
#
# SR_REMOTE_PORT (default 3051) is its port, SR_REMOTE_DIR (default
# /var/tmp/saverestore-remote) its state folder:
#   root/conf   firebird.conf, databases.conf, security3.fdb  (server: /tmp/conf)
#   root/data   its databases                                  (server: /tmp/data)
#   root/lock   its lock files                                 (server: /tmp/lock)
#   log/        its firebird.log                     (server: /var/log/firebird)
#   password    SYSDBA's password, mode 0600: SR_REMOTE_PASSWORD at init, or a
#               random one; every command reads it from there
#   server.pid, server.log
set -euo pipefail

PORT=${SR_REMOTE_PORT:-3051}
DIR=${SR_REMOTE_DIR:-/var/tmp/saverestore-remote}
ROOT=$DIR/root
PID_FILE=$DIR/server.pid
PASSWORD_FILE=$DIR/password
FBLIB=/usr/lib/x86_64-linux-gnu/firebird/3.0
. "$(dirname "$0")/server-process.sh"

# Becomes a command in a fresh mount namespace where /tmp is $ROOT,
# /var/log/firebird is $DIR/log and /var/tmp an empty tmpfs. Every step execs
# the next, so the command keeps the PID of the subshell this is called in.
in_namespace() {
  exec unshare --mount --propagation private -- bash -euc '
    mount --bind "$1/log" /var/log/firebird
    mount --bind "$1/root" /tmp
    mount -t tmpfs -o mode=1777,size=64m tmpfs /var/tmp
    shift
    exec "$@"' bash "$DIR" "$@"
}

initialised() {
  [ -f "$ROOT/conf/security3.fdb" ] && [ -f "$PASSWORD_FILE" ]
}

init() {
  install -d -m 0755 "$DIR"
  install -d -m 0755 -o firebird -g firebird "$ROOT" "$ROOT/conf" "$DIR/log"
  install -d -m 0770 -o firebird -g firebird "$ROOT/lock" "$ROOT/data"
  cp /etc/firebird/3.0/plugins.conf /etc/firebird/3.0/fbtrace.conf "$ROOT/conf/"
  # The server looks for its character sets under $FIREBIRD/intl.
  ln -sfn "$FBLIB/intl" "$ROOT/conf/intl"
  cat >"$ROOT/conf/firebird.conf" <<EOF
RemoteServicePort = $PORT
RemoteBindAddress = 127.0.0.1
SecurityDatabase = /tmp/conf/security3.fdb
UdfAccess = None
EOF
  cat >"$ROOT/conf/databases.conf" <<'EOF'
security.db = /tmp/conf/security3.fdb
{
    RemoteAccess = false
}
EOF
  (
    umask 077
    if [ -n "${SR_REMOTE_PASSWORD:-}" ]; then
      printf '%s\n' "$SR_REMOTE_PASSWORD" >"$PASSWORD_FILE"
    else
      head -c 18 /dev/urandom | base64 | tr '+/' 'xy' >"$PASSWORD_FILE"
    fi
  )
  rm -f "$ROOT/conf/security3.fdb"
  # isql, embedded, in the server's namespace: its lock files go to the
  # server's lock folder, never to the main server's. The password travels
  # through the environment and isql's standard input.
  local quoted
  quoted=$(password)
  (SR_NEW_PASSWORD=${quoted//\'/\'\'} in_namespace env FIREBIRD=/tmp/conf FIREBIRD_LOCK=/tmp/lock \
    LANG=C bash -euc '
      echo "CREATE DATABASE '\''/tmp/conf/security3.fdb'\'';" | isql-fb -q
      isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql /tmp/conf/security3.fdb
      printf "CREATE OR ALTER USER SYSDBA PASSWORD '\''%s'\'';\n" "$SR_NEW_PASSWORD" |
        isql-fb -q -user SYSDBA /tmp/conf/security3.fdb')
  chown -R firebird:firebird "$ROOT/conf" "$ROOT/lock" "$DIR/log"
  chmod 0660 "$ROOT/conf/security3.fdb"
  echo "Second server initialised in $DIR (its databases: $ROOT/data, /tmp/data to the server)"
}

password() {
  head -n 1 "$PASSWORD_FILE"
}

# The PID of the second server, when it runs.
running_pid() {
  [ -f "$PID_FILE" ] || return 1
  local pid
  pid=$(cat "$PID_FILE")
  alive "$pid" && [ "$(readlink "/proc/$pid/exe")" = /usr/sbin/firebird ] || return 1
  echo "$pid"
}

status() {
  ISC_USER=SYSDBA ISC_PASSWORD=$(password) fbsvcmgr "127.0.0.1/$PORT:service_mgr" info_server_version
}

start() {
  initialised || init
  if pid=$(running_pid) && status >/dev/null 2>&1; then
    return 0
  fi
  [ -z "${pid:-}" ] || stop
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
    echo "Port $PORT is taken by a process this script did not start" >&2
    return 1
  fi
  # The subshell, unshare, bash, setpriv and env each exec the next: $! is
  # the server's PID.
  (in_namespace setpriv --reuid=firebird --regid=firebird --init-groups \
    env -i PATH=/usr/bin:/bin FIREBIRD=/tmp/conf FIREBIRD_LOCK=/tmp/lock /usr/sbin/firebird \
    >"$DIR/server.log" 2>&1 </dev/null) &
  echo $! >"$PID_FILE"
  local started
  started=$(cat "$PID_FILE")
  for _ in $(seq 1 100); do
    if status >/dev/null 2>&1; then
      echo "Second server started on 127.0.0.1:$PORT (PID $started)"
      return 0
    fi
    alive "$started" || break
    sleep 0.2
  done
  echo "The second Firebird server did not answer on 127.0.0.1:$PORT" >&2
  cat "$DIR/server.log" >&2
  return 1
}

stop() {
  local pid
  if pid=$(running_pid); then
    stop_process "$pid"
  fi
  rm -f "$PID_FILE"
}

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/remote-server.sh must run as root (it makes a mount namespace)" >&2
  exit 1
fi
case ${1:-} in
  init | start | stop)
    # One change at a time: two starts at once would run two servers, one of
    # them holding the port without being the one the PID file names.
    mkdir -p "$DIR"
    exec 9>"$DIR/.lock"
    flock 9
    "$1"
    ;;
  status) "$1" ;;
  *)
    echo "usage: $0 init|start|stop|status" >&2
    exit 2
    ;;
esac
