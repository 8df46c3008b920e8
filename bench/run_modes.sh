#!/usr/bin/env bash
# The run model's costs, each a ratio from one run on one cached stream (N events, default 20000, made with
# `t3 simulate` and kept in WORKDIR): every output at once on all workers against the tables alone; the
# speed-up of --explain on 1, 2, 4 and 8 workers; the tool's own .zst (frames cut for the workers) against the
# uncompressed stream; a .zst of one frame from the zstd tool against `zstd -dc > /dev/null`. Targets: within
# 1.5x, at least 0.7 N, within 2x, within 1.2x. Also the speed-up of a selection by position on all workers. Prints the load average: figures taken while others work are noisy.
#
# Usage: bench/run_modes.sh BUILD_DIR [N] [WORKDIR]
set -euo pipefail
build=$(cd "${1:?usage: run_modes.sh BUILD_DIR [N] [WORKDIR]}" && pwd)
n=${2:-20000}
work=${3:-${TMPDIR:-/tmp}}/t3-run-modes-$n
t3=$build/bin/t3
mkdir -p "$work"
cd "$work"
[ -s run.evs ] || "$t3" simulate -n "$n" --seed 11 -o run.evs >/dev/null
[ -s own.evs.zst ] || "$t3" convert run.evs own.evs.zst >/dev/null
[ -s oneframe.evs.zst ] || zstd -q -c run.evs >oneframe.evs.zst
cat run.evs own.evs.zst oneframe.evs.zst >/dev/null  # into the page cache

now() { date +%s.%N; }
# seconds COMMAND...: the wall time of one run of the command, its output thrown away.
seconds() {
  local start
  start=$(now)
  "$@" >/dev/null 2>&1 || true
  echo "$(now) - $start" | bc
}
ratio() { echo "scale=2; $1 / $2" | bc; }

all=$(seconds "$t3" classify run.evs --quiet --csv a.csv --pixels-csv p.csv --summary s.json --report r.html)
tables=$(seconds "$t3" classify run.evs --quiet --csv a.csv)
echo "every output / --csv alone, -j all:      $(ratio "$all" "$tables") (target 1.5; $all s against $tables s)"

one=$(seconds "$t3" classify run.evs --quiet --explain e.jsonl -j 1)
for jobs in 2 4 8; do
  t=$(seconds "$t3" classify run.evs --quiet --explain e.jsonl -j "$jobs")
  echo "--explain speed-up on $jobs workers:       $(ratio "$one" "$t") (target $(echo "0.7 * $jobs" | bc))"
done

# A selection by position (nine tenths of the events) on all workers, which walk the file once ahead of its parts,
# against the same selection in one process.
last=$((n * 9 / 10 - 1))
selone=$(seconds "$t3" classify run.evs --quiet --explain e.jsonl --select "index=0-$last" -j 1)
selall=$(seconds "$t3" classify run.evs --quiet --explain e.jsonl --select "index=0-$last")
echo "--select index= speed-up, -j all:        $(ratio "$selone" "$selall")"

plain=$(seconds "$t3" classify run.evs --quiet)
own=$(seconds "$t3" classify own.evs.zst --quiet)
echo "own .zst / uncompressed, -j all:          $(ratio "$own" "$plain") (target 2)"

frame=$(seconds "$t3" classify oneframe.evs.zst --quiet)
dc=$(seconds sh -c "zstd -dc oneframe.evs.zst >/dev/null")
echo "one-frame .zst / zstd -dc, -j all:        $(ratio "$frame" "$dc") (target 1.2)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
