#!/usr/bin/env bash
# An S3-compatible object store on 127.0.0.1 for the tests and the benchmark
# of backups kept in an object store: OpenStack Swift (Debian's packages,
# see scripts/packages.txt) with its s3api middleware, which checks the
# signatures (Signature V4) and does multipart uploads as S3 does. Its
# account, container and object servers share a ring of one device. Run as
# root; the servers run as the swift account.
#
#   scripts/object-store.sh start    writes its configuration when missing,
#                                    starts the four servers and waits until
#                                    the proxy answers
#   scripts/object-store.sh stop     stops them by their PIDs: TERM, KILL
#                                    after 10 s
#   scripts/object-store.sh status   exits 0 when the proxy answers
#
# SR_S3_PORT (default 8390) is the proxy's port, the account, container and
# object servers take the next three; SR_S3_DIR (default
# /var/tmp/saverestore-s3) its state folder:
#   conf/      the servers' configuration and rings
#   srv/d1/    the one device
#   *.pid, *.log
# The key is test:tester, the secret "testing" (scripts/server-env.sh).
set -euo pipefail

PORT=${SR_S3_PORT:-8390}
DIR=${SR_S3_DIR:-/var/tmp/saverestore-s3}
CONF=$DIR/conf
SERVERS=(account container object proxy)

. "$(dirname "$0")/server-process.sh"

port_of() {
  case $1 in
    proxy) echo "$PORT" ;;
    account) echo $((PORT + 1)) ;;
    container) echo $((PORT + 2)) ;;
    object) echo $((PORT + 3)) ;;
  esac
}

configured() {
  [ -f "$CONF/proxy-server.conf" ] && [ -f "$CONF/object.ring.gz" ] &&
    grep -q "^bind_port = $PORT\$" "$CONF/proxy-server.conf"
}

write_server_conf() {
  local server=$1
  cat >"$CONF/$server-server.conf" <<EOF
[DEFAULT]
bind_ip = 127.0.0.1
bind_port = $(port_of "$server")
workers = 0
swift_dir = $CONF
devices = $DIR/srv
mount_check = false
log_name = $server-server
log_level = WARNING

[pipeline:main]
pipeline = $server-server

[app:$server-server]
use = egg:swift#$server

[$server-replicator]
[$server-auditor]
[$server-updater]
EOF
}

configure() {
  rm -rf "$CONF"
  install -d -m 0755 -o swift -g swift "$DIR" "$CONF" "$DIR/srv" "$DIR/srv/d1"
  for server in account container object; do
    write_server_conf "$server"
    (cd "$CONF" &&
      swift-ring-builder "$server.builder" create 10 1 1 >/dev/null &&
      swift-ring-builder "$server.builder" add "r1z1-127.0.0.1:$(port_of "$server")/d1" 100 >/dev/null &&
      swift-ring-builder "$server.builder" rebalance >/dev/null)
  done
  cat >"$CONF/proxy-server.conf" <<EOF
[DEFAULT]
bind_ip = 127.0.0.1
bind_port = $PORT
workers = 0
swift_dir = $CONF
log_name = proxy-server
log_level = WARNING

[pipeline:main]
pipeline = catch_errors gatekeeper healthcheck proxy-logging cache listing_formats s3api tempauth copy slo dlo proxy-logging proxy-server

[app:proxy-server]
use = egg:swift#proxy
account_autocreate = true

[filter:tempauth]
use = egg:swift#tempauth
user_test_tester = testing .admin

[filter:s3api]
use = egg:swift#s3api
location = us-east-1

[filter:catch_errors]
use = egg:swift#catch_errors
[filter:gatekeeper]
use = egg:swift#gatekeeper
[filter:healthcheck]
use = egg:swift#healthcheck
[filter:proxy-logging]
use = egg:swift#proxy_logging
[filter:cache]
use = egg:swift#memcache
[filter:listing_formats]
use = egg:swift#listing_formats
[filter:copy]
use = egg:swift#copy
[filter:slo]
use = egg:swift#slo
[filter:dlo]
use = egg:swift#dlo
EOF
  chown -R swift:swift "$CONF"
}

running_pid() {
  local file=$DIR/$1.pid
  [ -f "$file" ] || return 1
  local pid
  pid=$(cat "$file")
  alive "$pid" && grep -q "swift-$1-server" "/proc/$pid/cmdline" 2>/dev/null || return 1
  echo "$pid"
}

status() {
  curl -fsS -o /dev/null --max-time 2 "http://127.0.0.1:$PORT/healthcheck"
}

start() {
  configured || configure
  chown -R swift:swift "$DIR/srv"
  local server pid
  for server in "${SERVERS[@]}"; do
    running_pid "$server" >/dev/null && continue
    if (exec 3<>"/dev/tcp/127.0.0.1/$(port_of "$server")") 2>/dev/null; then
      echo "Port $(port_of "$server") is taken by a process this script did not start" >&2
      return 1
    fi
    # Swift's servers run in the foreground with workers = 0, and setpriv
    # execs them: $! is the server's PID.
    # The lock of this script stays here: the servers outlive it.
    (exec setpriv --reuid=swift --regid=swift --init-groups \
      "swift-$server-server" "$CONF/$server-server.conf" >"$DIR/$server.log" 2>&1 </dev/null 9>&-) &
    echo $! >"$DIR/$server.pid"
  done
  for _ in $(seq 1 150); do
    if status 2>/dev/null; then
      echo "Object store started on 127.0.0.1:$PORT"
      return 0
    fi
    for server in "${SERVERS[@]}"; do
      running_pid "$server" >/dev/null || {
        echo "The object store's $server server stopped:" >&2
        cat "$DIR/$server.log" >&2
        return 1
      }
    done
    sleep 0.2
  done
  echo "The object store did not answer on 127.0.0.1:$PORT" >&2
  return 1
}

stop() {
  local server pid
  for server in "${SERVERS[@]}"; do
    if pid=$(running_pid "$server"); then
      stop_process "$pid"
    fi
    rm -f "$DIR/$server.pid"
  done
}

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/object-store.sh must run as root (its servers run as the swift account)" >&2
  exit 1
fi
case ${1:-} in
  start | stop)
    mkdir -p "$DIR"
    exec 9>"$DIR/.lock"
    flock 9
    "$1"
    ;;
  status) "$1" ;;
  *)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
