#!/usr/bin/env bash
# `t3 classify --quiet` end to end against a raw read of the same file: a binary stream of N events of the
# default mix (default 10^5, about 320 kB an event), and the same events as JSON Lines (JSON_N of them,
# default 10^4). Prints each time and the ratio classify / raw read; uses hyperfine when it is installed.
# The files are kept in WORKDIR (default $TMPDIR or /tmp) and made again only when missing.
#
# Usage: bench/end_to_end.sh BUILD_DIR [N] [JSON_N] [WORKDIR]
set -euo pipefail
build=$(cd "${1:?usage: end_to_end.sh BUILD_DIR [N] [JSON_N] [WORKDIR]}" && pwd)
n=${2:-100000}
json_n=${3:-10000}
work=${4:-${TMPDIR:-/tmp}}
t3=$build/bin/t3
stream=$work/t3-e2e-$n.evs
json=$work/t3-e2e-$json_n.jsonl

[ -s "$stream" ] || "$t3" simulate -n "$n" --seed 1 -o "$stream"
[ -s "$json" ] || "$t3" simulate -n "$json_n" --seed 1 -o "$json"

# Mean wall time of a command over a few runs, in seconds (after one run that warms the page cache).
measure() {
  if command -v hyperfine > /dev/null; then
    local out
    out=$(mktemp)
    hyperfine --warmup 1 --runs "${RUNS:-3}" --export-csv "$out" "$1" > /dev/null 2>&1
    awk -F, 'NR == 2 { print $2 }' "$out"
    rm -f "$out"
  else
    bash -c "$1" > /dev/null 2>&1
    local start end
    start=$(date +%s.%N)
    bash -c "$1" > /dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
  fi
}

report() {  # name file
  local raw classify
  raw=$(measure "cat '$2' > /dev/null")
  classify=$(measure "'$t3' classify --quiet '$2' > /dev/null")
  awk -v name="$1" -v size="$(stat -c %s "$2")" -v raw="$raw" -v cls="$classify" 'BEGIN {
    printf "%s: %.2f GB, raw read %.3f s (%.2f GB/s), t3 classify --quiet %.3f s, ratio %.2f\n",
           name, size / 1e9, raw, size / raw / 1e9, cls, cls / raw }'
}

report "event stream, $n events" "$stream"
report "JSON Lines, $json_n events" "$json"
