#!/usr/bin/env bash
# Checks that the program's own names follow CONTRIBUTING.md ("Naming"): runs
# clang-tidy's readability-identifier-naming, configured by the .clang-tidy
# files of the repository, over the product sources of a configured build and
# the headers of their folders. Tests, benchmarks and generated files are not
# checked. Exits 1 when a name is off, and prints each such name once.
#
#   scripts/check-names.sh <build-dir> [path-regex]
#
# <build-dir> holds compile_commands.json and the generated headers the sources
# include (configure and build it first). Files whose path matches the
# optional extended regex [path-regex] are neither checked nor reported.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <build-dir> [path-regex]" >&2
  exit 2
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$1" && pwd)
EXCLUDE=${2:-}
DB="$BUILD/compile_commands.json"
[ -f "$DB" ] || { echo "$DB is missing: configure the build first" >&2; exit 2; }

TIDY=$(command -v clang-tidy-14 || command -v clang-tidy) || {
  echo "clang-tidy is missing (scripts/packages.txt)" >&2
  exit 2
}
CHECK=readability-identifier-naming
MODULES='app|backupzip|cli|controls|dialogs|exceptions|files|firebird|history|objectstore|utils|workflow'
PRODUCT="^$ROOT/($MODULES)/"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The product's own translation units, once each.
python3 - "$DB" >"$WORK/all" <<'PY'
import json, os, sys
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path not in seen:
        seen.add(path)
        print(path)
PY
grep -E "$PRODUCT" "$WORK/all" >"$WORK/files" || true
if [ -n "$EXCLUDE" ]; then
  grep -vE "$EXCLUDE" "$WORK/files" >"$WORK/kept" || true
  mv "$WORK/kept" "$WORK/files"
fi
[ -s "$WORK/files" ] || { echo "no product source in $DB" >&2; exit 2; }

# Two at a time: the machine the tests run on has two cores. Each unit writes
# its own log, so that the diagnostics of two units do not interleave.
mkdir "$WORK/logs"
tr '\n' '\0' <"$WORK/files" | xargs -0 -P 2 -n 1 sh -c '
  log="$5/$(printf %s "$6" | tr / _).log"
  "$1" -p "$2" --quiet --checks="-*,$3" --warnings-as-errors="$3" --header-filter="$4" "$6" \
    >"$log" 2>&1 || true
' sh "$TIDY" "$BUILD" "$CHECK" "$PRODUCT" "$WORK/logs"

# A header included by several units is reported once; a unit that does not
# compile fails the check, since its names went unchecked.
cat "$WORK/logs"/*.log |
  grep -E "^/[^:]+:[0-9]+:[0-9]+: (warning|error): .*\[($CHECK|clang-diagnostic-error)" |
  sed -E 's/,-warnings-as-errors\]/]/' | sort -u >"$WORK/found" || true
: >"$WORK/reported"
while IFS= read -r line; do
  if [ -n "$EXCLUDE" ] && [[ ${line%%:*} =~ $EXCLUDE ]]; then
    continue
  fi
  printf '%s\n' "$line" >>"$WORK/reported"
done <"$WORK/found"
count=$(wc -l <"$WORK/reported")
if [ "$count" -gt 0 ]; then
  sed "s|^$ROOT/||" "$WORK/reported"
  echo "$count name(s) off the style of CONTRIBUTING.md (.clang-tidy)" >&2
  exit 1
fi
echo "names checked in $(wc -l <"$WORK/files") source files: all follow the style"
