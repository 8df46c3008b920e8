#!/usr/bin/env bash
# Rebuilds the regression corpus and its tables from the programs of a build directory.
#
# Run it ONLY when a change of the classifier's results is intended (and reviewed): the checked-in
# tables are what the check holds every later change to, byte for byte. An optimisation never needs it.
#
# Usage: tests/data/regression/regenerate.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: regenerate.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
t3=$build/bin/t3
events_program=$build/bin/RegressionEvents
cmake --build "$build" --target t3 RegressionEvents
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$events_program" corpus "$work/corpus.evs"
"$events_program" corpus "$work/full.evs" --full

# The corpus zeroes the trace words the classifier cannot read; show that this changes no result.
(cd "$work" && "$t3" classify --quiet --csv events.csv --pixels-csv pixels.csv corpus.evs > /dev/null 2>&1)
(cd "$work" && "$t3" classify --quiet --csv full-events.csv --pixels-csv full-pixels.csv full.evs > /dev/null 2>&1)
sed -i 's/^full\.evs,/corpus.evs,/' "$work/full-events.csv" "$work/full-pixels.csv"
cmp "$work/events.csv" "$work/full-events.csv"
cmp "$work/pixels.csv" "$work/full-pixels.csv"

gzip -9 -n -c "$work/corpus.evs" > "$here/corpus.evs.gz"
cp "$work/events.csv" "$work/pixels.csv" "$here/"
"$events_program" memory "$here/memory-events.csv" "$here/memory-pixels.csv" > /dev/null 2>&1
echo "regenerated: $(wc -l < "$here/events.csv") event rows, $(wc -l < "$here/pixels.csv") pixel rows," \
     "$(wc -l < "$here/memory-events.csv") in-memory event rows (headers included)"
