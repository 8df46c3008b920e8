#!/usr/bin/env bash
# Classifies the regression corpus and compares the tables with the checked-in ones, byte for byte:
# the event stream, the same events as JSON Lines, and the events that only the library's callers can make.
# Usage: check.sh T3 REGRESSION_EVENTS WORKDIR
set -euo pipefail
t3=$1
events_program=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
status=0

compare() {  # expected actual
  if ! cmp -s "$1" "$2"; then
    echo "differs from $(basename "$1"): $2"
    diff "$1" "$2" | head -n 20 || true
    status=1
  fi
}

# The file column names the input as given: run where the corpus is, with the same relative name.
gzip -dc "$here/corpus.evs.gz" > "$work/corpus.evs"
(cd "$work" && "$t3" classify --quiet --csv events.csv --pixels-csv pixels.csv corpus.evs > /dev/null 2> classify.err)
compare "$here/events.csv" "$work/events.csv"
compare "$here/pixels.csv" "$work/pixels.csv"

"$t3" convert "$work/corpus.evs" "$work/corpus.jsonl" --to json
(cd "$work" && "$t3" classify --quiet --csv json-events.csv --pixels-csv json-pixels.csv corpus.jsonl > /dev/null 2> json.err)
sed -i 's/^corpus\.jsonl,/corpus.evs,/' "$work/json-events.csv" "$work/json-pixels.csv"
compare "$here/events.csv" "$work/json-events.csv"
compare "$here/pixels.csv" "$work/json-pixels.csv"

# The same tables from worker processes, each file cut into many small parts, and in one process.
for form in evs jsonl; do
  (cd "$work" && "$t3" classify --quiet -j 1 --csv one-events.csv --pixels-csv one-pixels.csv "corpus.$form" \
    > one.out 2> one.err)
  (cd "$work" && "$t3" classify --quiet -j 3 --part-size 65536 --csv jobs-events.csv --pixels-csv jobs-pixels.csv \
    "corpus.$form" > jobs.out 2> jobs.err)
  compare "$work/one-events.csv" "$work/jobs-events.csv"
  compare "$work/one-pixels.csv" "$work/jobs-pixels.csv"
  compare "$work/one.err" "$work/jobs.err"
  grep -v 'time>' "$work/one.out" > "$work/one.kept"
  grep -v 'time>' "$work/jobs.out" > "$work/jobs.kept"
  compare "$work/one.kept" "$work/jobs.kept"
done

"$events_program" memory "$work/memory-events.csv" "$work/memory-pixels.csv" > /dev/null 2> "$work/memory.err"
compare "$here/memory-events.csv" "$work/memory-events.csv"
compare "$here/memory-pixels.csv" "$work/memory-pixels.csv"

if [ "$status" -eq 0 ]; then echo "regression tables: identical"; fi
exit "$status"
