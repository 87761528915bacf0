#!/usr/bin/env bash
# Firebird 4.0 servers on 127.0.0.1, so that the tests run on both lines of
# servers. Debian 12 packages Firebird 3.0 only: the 4.0 server is Debian 13's
# firebird4.0-server, installed by mmdebstrap into a minimal Debian 13 tree
# from the Debian archive this machine uses. Each server runs chrooted into
# that tree, in a mount namespace of its own, as this machine's firebird
# account. Two servers from the one tree:
#   local    port SR_FB4_PORT (default 3052): sees this machine's /tmp and
#            /var/tmp, as the main server does
#   remote   port SR_FB4_REMOTE_PORT (default 3053): sees neither, as the
#            second server of scripts/remote-server.sh; its databases are in
#            remote/root/data (server: /tmp/data)
# Run as root.
#
#   scripts/firebird4-server.sh make             the Debian 13 tree (once)
#   scripts/firebird4-server.sh start [local|remote]
#                   makes the tree and the servers' configuration when needed,
#                   starts the server (both without a name) and waits until
#                   its service manager answers
#   scripts/firebird4-server.sh stop [local|remote]
#                   stops it by its PID: TERM, KILL after 10 s
#   scripts/firebird4-server.sh status [local|remote]
#                   its version, through the service manager
#
# SR_FB4_TREE (default /var/cache/saverestore/firebird4-trixie) is the tree:
# outside any clone and kept across runs, so that every clone and every CI run
# on this machine starts from it; the servers never write to it. SR_FB4_DIR
# (default /var/tmp/saverestore-fb4) is their state:
#   password        SYSDBA's password of both, mode 0600: SR_FB4_PASSWORD at
#                   the first start, or a random one
#   <server>/conf   firebird.conf, databases.conf, security4.fdb (server:
#                   /etc/firebird/4.0)
#   <server>/lock   lock files; <server>/log its firebird.log
#   <server>/server.pid, server.log
#   remote/root     the remote server's /tmp, its databases in root/data
# SR_FB4_MIRROR is the Debian archive, by default the first one of
# /etc/apt/sources.list*.
set -euo pipefail

TREE=${SR_FB4_TREE:-/var/cache/saverestore/firebird4-trixie}
DIR=${SR_FB4_DIR:-/var/tmp/saverestore-fb4}
PASSWORD_FILE=$DIR/password
# Where a server's state folder appears in the tree.
STATE_MOUNT=/srv/saverestore
# The package's configuration folder, where a server's conf/ appears: its
# root (FIREBIRD) links its configuration files there and keeps its plugins,
# character sets and messages, which Firebird takes only from their own path.
CONF_MOUNT=/etc/firebird/4.0
FB_ROOT=/usr/lib/x86_64-linux-gnu/firebird/4.0
# The tree's programs themselves, not Debian's wrappers, which look for
# their library with ldd.
FB_BIN=/usr/lib/firebird/4.0/bin
. "$(dirname "$0")/server-process.sh"
FB_UID=$(id -u firebird)
FB_GID=$(id -g firebird)

port_of() {
  case $1 in
    local) echo "${SR_FB4_PORT:-3052}" ;;
    remote) echo "${SR_FB4_REMOTE_PORT:-3053}" ;;
  esac
}

# The Debian archive of this machine's own sources, not its security one.
mirror() {
  if [ -n "${SR_FB4_MIRROR:-}" ]; then
    echo "$SR_FB4_MIRROR"
    return
  fi
  local found
  found=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -E '^[[:space:]]*(deb|URIs:)[[:space:]]' | grep -oE 'https?://[^[:space:]]+/debian/?' |
    grep -v security | head -n 1 || true)
  echo "${found:-http://deb.debian.org/debian}"
}

make_tree() {
  [ -f "$TREE/.complete" ] && return 0
  local started=$SECONDS
  rm -rf "$TREE.new"
  mkdir -p "$(dirname "$TREE")"
  # The man pages stay: the packages' update-alternatives link them.
  mmdebstrap --quiet --variant=essential --include=firebird4.0-server,firebird4.0-utils \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/locale/*' \
    trixie "$TREE.new" "$(mirror)"
  mkdir -p "$TREE.new$STATE_MOUNT"
  touch "$TREE.new/.complete"
  rm -rf "$TREE"
  mv "$TREE.new" "$TREE"
  echo "Firebird 4.0 tree made in $TREE in $((SECONDS - started)) s"
}

# Becomes a command run chrooted into the tree, in a fresh mount namespace
# where the state folder of server $1 is $STATE_MOUNT, its conf/ $CONF_MOUNT
# and its log/ /var/log/firebird. The local server sees this machine's /tmp and /var/tmp;
# the remote one its own root/ as /tmp and an empty tmpfs as /var/tmp. Every
# step execs the next, so the command keeps the PID of the subshell this is
# called in.
in_tree() {
  local server=$1
  shift
  exec unshare --mount --propagation private -- bash -euc '
    tree=$1 state=$2 server=$3 mountpoint=$4 conf=$5
    mount -t proc proc "$tree/proc"
    mount --rbind /dev "$tree/dev"
    mount --bind "$state" "$tree$mountpoint"
    mount --bind "$state/conf" "$tree$conf"
    mount --bind "$state/log" "$tree/var/log/firebird"
    if [ "$server" = local ]; then
      mount --bind /tmp "$tree/tmp"
      mount --bind /var/tmp "$tree/var/tmp"
    else
      mount --bind "$state/root" "$tree/tmp"
      mount -t tmpfs -o mode=1777,size=64m tmpfs "$tree/var/tmp"
    fi
    shift 5
    exec chroot "$@"' bash "$TREE" "$DIR/$server" "$server" "$STATE_MOUNT" "$CONF_MOUNT" "$@"
}

password() {
  head -n 1 "$PASSWORD_FILE"
}

initialised() {
  [ -f "$DIR/$1/conf/security4.fdb" ] && [ -f "$PASSWORD_FILE" ]
}

init() {
  local server=$1 state=$DIR/$1
  install -d -m 0755 "$DIR"
  (
    umask 077
    [ -f "$PASSWORD_FILE" ] || if [ -n "${SR_FB4_PASSWORD:-}" ]; then
      printf '%s\n' "$SR_FB4_PASSWORD" >"$PASSWORD_FILE"
    else
      head -c 18 /dev/urandom | base64 | tr '+/' 'xy' >"$PASSWORD_FILE"
    fi
  )
  install -d -m 0755 -o "$FB_UID" -g "$FB_GID" "$state" "$state/conf" "$state/log"
  install -d -m 0770 -o "$FB_UID" -g "$FB_GID" "$state/lock"
  if [ "$server" = remote ]; then
    install -d -m 0755 -o "$FB_UID" -g "$FB_GID" "$state/root"
    install -d -m 0770 -o "$FB_UID" -g "$FB_GID" "$state/root/data"
  fi
  cp "$TREE$CONF_MOUNT/plugins.conf" "$TREE$CONF_MOUNT/fbtrace.conf" "$TREE$CONF_MOUNT/fbintl.conf" \
    "$state/conf/"
  # Firebird 4.0's own defaults otherwise: wire encryption where the client
  # accepts it and Srp256 first; Debian 12's 3.0 client speaks both.
  cat >"$state/conf/firebird.conf" <<EOF
RemoteServicePort = $(port_of "$server")
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $CONF_MOUNT/security4.fdb
UdfAccess = None
EOF
  cat >"$state/conf/databases.conf" <<EOF
security.db = $CONF_MOUNT/security4.fdb
{
    RemoteAccess = false
}
EOF
  # The package's security database, SYSDBA's password set by isql,
  # embedded, in the server's namespace. The password travels through the
  # environment and isql's standard input.
  install -m 0660 "$TREE/var/lib/firebird/4.0/system/security4.fdb" "$state/conf/security4.fdb"
  local quoted
  quoted=$(password)
  (
    export SR_NEW_PASSWORD=${quoted//\'/\'\'} FIREBIRD=$FB_ROOT FIREBIRD_LOCK=$STATE_MOUNT/lock LANG=C FB_BIN CONF_MOUNT
    in_tree "$server" "$TREE" bash -euc '
      printf "CREATE OR ALTER USER SYSDBA PASSWORD '\''%s'\'' USING PLUGIN Srp;\nCOMMIT;\n" "$SR_NEW_PASSWORD" |
        "$FB_BIN/isql-fb" -q -user SYSDBA "$CONF_MOUNT/security4.fdb"'
  )
  chown -R "$FB_UID:$FB_GID" "$state/conf" "$state/lock" "$state/log"
  echo "Firebird 4.0 server '$server' initialised in $state"
}

# The PID of server $1, when it runs.
running_pid() {
  local pid_file=$DIR/$1/server.pid pid
  [ -f "$pid_file" ] || return 1
  pid=$(cat "$pid_file")
  alive "$pid" && [[ "$(readlink "/proc/$pid/exe")" == *$FB_BIN/firebird ]] || return 1
  echo "$pid"
}

# Asked with this machine's 3.0 client: the one the program uses.
status() {
  ISC_USER=SYSDBA ISC_PASSWORD=$(password) \
    fbsvcmgr "127.0.0.1/$(port_of "$1"):service_mgr" info_server_version
}

start() {
  local server=$1 port pid started
  port=$(port_of "$server")
  make_tree
  initialised "$server" || init "$server"
  if pid=$(running_pid "$server") && status "$server" >/dev/null 2>&1; then
    return 0
  fi
  [ -z "${pid:-}" ] || stop "$server"
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "Port $port is taken by a process this script did not start" >&2
    return 1
  fi
  # The subshell, unshare, bash, chroot and env each exec the next: $! is the
  # server's PID.
  (in_tree "$server" --userspec="$FB_UID:$FB_GID" "$TREE" \
    env -i PATH=/usr/bin:/bin FIREBIRD=$FB_ROOT FIREBIRD_LOCK=$STATE_MOUNT/lock \
    $FB_BIN/firebird >"$DIR/$server/server.log" 2>&1 </dev/null) &
  echo $! >"$DIR/$server/server.pid"
  started=$(cat "$DIR/$server/server.pid")
  for _ in $(seq 1 100); do
    if status "$server" >/dev/null 2>&1; then
      echo "Firebird 4.0 server '$server' started on 127.0.0.1:$port (PID $started)"
      return 0
    fi
    alive "$started" || break
    sleep 0.2
  done
  echo "The Firebird 4.0 server '$server' did not answer on 127.0.0.1:$port" >&2
  cat "$DIR/$server/server.log" "$DIR/$server/log/"* >&2 2>/dev/null || true
  return 1
}

stop() {
  local pid
  if pid=$(running_pid "$1"); then
    stop_process "$pid"
  fi
  rm -f "$DIR/$1/server.pid"
}

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/firebird4-server.sh must run as root (it makes a mount namespace)" >&2
  exit 1
fi
command=${1:-}
case ${2:-} in
  local | remote) servers=$2 ;;
  "") servers="local remote" ;;
  *) command= ;;
esac
case $command in
  make | start | stop)
    # One change at a time: two starts at once would run two servers, one of
    # them holding the port without being the one the PID file names.
    mkdir -p "$DIR"
    exec 9>"$DIR/.lock"
    flock 9
    if [ "$command" = make ]; then
      make_tree
    else
      for server in $servers; do "$command" "$server"; done
    fi
    ;;
  status) for server in $servers; do status "$server"; done ;;
  *)
    echo "usage: $0 make|start|stop|status [local|remote]" >&2
    exit 2
    ;;
esac
