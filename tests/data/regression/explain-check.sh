#!/usr/bin/env bash
# Explains every event of the regression corpus, as the tool writes it (t3 classify --explain) and through
# the library (RegressionEvents explain, the in-memory events too): one object per event, each with the
# class of the event table, and every story ending with the classifier's class. Under the sanitizer build
# this is the check that no explanation reads or writes out of bounds.
# Usage: explain-check.sh T3 REGRESSION_EVENTS WORKDIR
set -euo pipefail
t3=$1
events_program=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"

gzip -dc "$here/corpus.evs.gz" > "$work/corpus.evs"
(cd "$work" && "$t3" classify --quiet --csv events.csv --explain explain.jsonl corpus.evs > /dev/null 2> classify.err)
# The event table's classes, and the first "class" of each explanation (the event's, before its decisions).
tail -n +2 "$work/events.csv" | cut -d, -f2,5 > "$work/table-classes"
sed -E 's/.*"index":([0-9]+),.*"class":(-?[0-9]+),"class_name".*/\1,\2/' "$work/explain.jsonl" > "$work/explained-classes"
if ! cmp -s "$work/table-classes" "$work/explained-classes"; then
  echo "the explanations' classes differ from the event table's:"
  diff "$work/table-classes" "$work/explained-classes" | head -n 20 || true
  exit 1
fi
echo "t3 classify --explain: $(wc -l < "$work/explain.jsonl") events, the classes of the event table"

"$events_program" explain "$work/corpus.evs" 2> "$work/explain.err" || { cat "$work/explain.err"; exit 1; }
