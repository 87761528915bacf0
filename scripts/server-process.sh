#!/usr/bin/env bash
# Sourced by the scripts that run the tests' own servers (remote-server.sh,
# firebird4-server.sh, object-store.sh): a server's process, by its PID.

# A process that runs, not a zombie left for a parent that does not reap.
alive() {
  [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]
}

# Stops process $1: TERM, KILL after 10 s; returns once it is gone.
stop_process() {
  local pid=$1
  kill -TERM "$pid"
  for _ in $(seq 1 50); do
    alive "$pid" || return 0
    sleep 0.2
  done
  kill -KILL "$pid"
  for _ in $(seq 1 50); do
    alive "$pid" || return 0
    sleep 0.1
  done
}
