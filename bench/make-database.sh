#!/usr/bin/env bash
# Builds a benchmark database of mixed data on the test server, unless it is
# already there.
#
#   bench/make-database.sh <database path> <size in hundredths> [<file>]
#
# 100 hundredths give about 415 MB at 8 KiB pages. Needs the variables of
# scripts/server-env.sh; SR_TEST_SERVER, SR_TEST_USER and SR_TEST_PASSWORD
# may name another server. <file> is the database seen from here when the
# server names it otherwise (the second server's /tmp/data).
set -euo pipefail
db=$1 size=$2 file=${3:-$1}
[ -f "$file" ] && exit 0
echo "Building $db (about $((size * 415 / 100)) MB; a few minutes for a large one)..."
{
  echo "CREATE DATABASE '$SR_TEST_SERVER:$db' USER '$SR_TEST_USER' PASSWORD '$SR_TEST_PASSWORD'"
  echo "  PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;"
  echo "CREATE TABLE BENCH_SIZE (HUNDREDTHS INTEGER NOT NULL);"
  echo "INSERT INTO BENCH_SIZE VALUES ($size);"
  echo "COMMIT;"
  cat "$(dirname "$0")/make-database.sql"
} | isql-fb -q -b || { rm -f "$file"; exit 1; }
