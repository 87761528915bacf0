#!/usr/bin/env bash
# Sourced by the benchmarks' run.sh, after scripts/server-env.sh and once WORK
# is set: with SR_BENCH_FIREBIRD=4, the benchmark runs against the Firebird
# 4.0 server of scripts/firebird4-server.sh (started here), on databases of
# its own in $WORK-fb4, as a 4.0 server opens none of a 3.0 one.
if [ "${SR_BENCH_FIREBIRD:-3}" = 4 ]; then
  "$ROOT/scripts/firebird4-server.sh" start >/dev/null
  . "$ROOT/scripts/server-env.sh"
  export SR_TEST_SERVER=$SR_FB4_SERVER SR_TEST_USER=SYSDBA SR_TEST_PASSWORD=$SR_FB4_PASSWORD
  WORK=$WORK-fb4
fi
