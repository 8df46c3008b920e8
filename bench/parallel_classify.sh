#!/usr/bin/env bash
# `t3 classify --quiet -j N` for N = 1, 2, 4, 8 and every core, against `cat FILE > /dev/null`, on an event
# stream of EVENTS events of the default mix (default 20000, about 320 kB an event) held in the page cache,
# and on the same events as JSON Lines. Prints events per second, the speed-up over -j 1 and the ratio to cat.
# The files are kept in WORKDIR (default $TMPDIR or /tmp) and made again only when missing; both forms
# together take about 1 GB per 1000 events of memory for the page cache, so each is timed alone.
#
# Usage: bench/parallel_classify.sh BUILD_DIR [EVENTS] [WORKDIR]
set -euo pipefail
build=$(cd "${1:?usage: parallel_classify.sh BUILD_DIR [EVENTS] [WORKDIR]}" && pwd)
n=${2:-20000}
work=${3:-${TMPDIR:-/tmp}}
t3=$build/bin/t3
cores=$(nproc)
echo "cores: $cores; load average: $(cut -d' ' -f1-3 /proc/loadavg)"

seconds() {  # best of RUNS (default 3) wall times of a command, after one run that warms the page cache
  bash -c "$1" > /dev/null 2>&1
  local best=""
  for _ in $(seq "${RUNS:-3}"); do
    local start end
    start=$(date +%s.%N)
    bash -c "$1" > /dev/null 2>&1
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}

report() {  # name file
  local file=$2 raw one
  raw=$(seconds "cat '$file'")
  printf '%s: %.2f GB, %d events; cat %.3f s\n' "$1" "$(stat -c %s "$file" | awk '{ print $1 / 1e9 }')" "$n" "$raw"
  for jobs in 1 2 4 8 "$cores"; do
    local t
    t=$(seconds "'$t3' classify --quiet -j $jobs '$file'")
    [ "$jobs" = 1 ] && one=$t
    awk -v j="$jobs" -v t="$t" -v one="$one" -v raw="$raw" -v n="$n" 'BEGIN {
      printf "  -j %-3s %7.3f s  %9.0f events/s  speed-up %5.2f (%.2f x N)  %5.2f x cat\n", j, t, n / t, one / t, one / t / j, t / raw }'
  done
}

stream=$work/t3-parallel-$n.evs
[ -s "$stream" ] || "$t3" simulate -n "$n" --seed 1 -o "$stream" > /dev/null
report "event stream" "$stream"
json=$work/t3-parallel-$n.jsonl
[ -s "$json" ] || "$t3" convert "$stream" "$json" --to json
report "JSON Lines" "$json"
