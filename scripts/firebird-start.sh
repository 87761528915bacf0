#!/usr/bin/env bash
# Starts the Firebird 3.0 server on 127.0.0.1:3050 when it is not running yet.
# There is no init system here: fbguard is started directly under the firebird account.
set -euo pipefail

RUN_DIR=/var/run/firebird3.0
PID_FILE=$RUN_DIR/firebird.pid

server_listens() {
  (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null
}

if server_listens; then
  exit 0
fi

for dir in "$RUN_DIR" /tmp/firebird; do
  install -d -m 0770 -o firebird -g firebird "$dir"
done

if ! pidof /usr/sbin/fbguard >/dev/null; then
  rm -f "$PID_FILE"
  start-stop-daemon --start --quiet --chuid firebird --pidfile "$PID_FILE" \
    --exec /usr/sbin/fbguard -- -daemon -forever -pidfile "$PID_FILE"
fi

for _ in $(seq 1 100); do
  if server_listens; then
    exit 0
  fi
  sleep 0.1
done
echo "The Firebird server did not start listening on 127.0.0.1:3050" >&2
exit 1
