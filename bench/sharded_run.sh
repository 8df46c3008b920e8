#!/usr/bin/env bash
# One `t3 classify -j SHARDS` of six files against the same files as SHARDS shards of one worker each
# (`-j 1`) run side by side on this machine and their `t3 merge`, measured in one go: the same number of
# cores either way. Checks that the merged tables are the single run's. The files (N events in all,
# default 20000, of both forms) are kept in WORKDIR (default $TMPDIR or /tmp) and made again only when missing.
#
# Usage: bench/sharded_run.sh BUILD_DIR [N] [SHARDS] [WORKDIR]
set -euo pipefail
build=$(cd "${1:?usage: sharded_run.sh BUILD_DIR [N] [SHARDS] [WORKDIR]}" && pwd)
n=${2:-20000}
shards=${3:-4}
work=${4:-${TMPDIR:-/tmp}}/t3-sharded-$n
t3=$build/bin/t3
mkdir -p "$work"
files=()
for i in 1 2 3 4 5 6; do
  # Unequal files: 1/21, 2/21, ... 6/21 of the events, streams and JSON Lines in turn.
  ext=$([ $((i % 2)) = 1 ] && echo evs || echo jsonl)
  f=$work/part$i.$ext
  [ -s "$f" ] || "$t3" simulate -n $((n * i / 21)) --seed "$i" -o "$f" >/dev/null
  files+=("$f")
done
cat "${files[@]}" >/dev/null  # into the page cache

now() { date +%s.%N; }
start=$(now)
"$t3" classify --quiet -j "$shards" "${files[@]}" --csv "$work/one.csv" >/dev/null
single=$(echo "$(now) - $start" | bc)

rm -rf "$work/shard-"*
start=$(now)
for ((k = 0; k < shards; k++)); do
  "$t3" classify --quiet -j 1 "${files[@]}" --shard "$k/$shards" --shard-dir "$work/shard-$k" >/dev/null &
done
wait
classified=$(now)
"$t3" merge "$work/shard-"* --csv "$work/merged.csv" >/dev/null 2>&1 || true
merged=$(now)
cmp -s "$work/one.csv" "$work/merged.csv" || { echo "the merged table differs from the single run's" >&2; exit 1; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'one process of %d workers %.2f s; %d shards of one worker %.2f s (classify %.2f s, merge %.2f s); speed-up %.2f\n' "$shards" "$single" "$shards" \
  "$(echo "$merged - $start" | bc)" "$(echo "$classified - $start" | bc)" "$(echo "$merged - $classified" | bc)" \
  "$(echo "$single / ($merged - $start)" | bc -l)"
