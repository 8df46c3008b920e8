#!/usr/bin/env bash
# The merge of a t3 run's shards, run once every shard is done (sbatch --dependency=afterok:<array job>).
#   sbatch t3-merge.sbatch T3 N OUT_DIR
# Writes into OUT_DIR what one `t3 classify` of all the files would: stdout.txt, stderr.txt, events.csv,
# pixels.csv, log.txt, summary.json, and the exit status in status (0, 1 for skipped events, 2 on failure).
#SBATCH --job-name=t3-merge
#SBATCH --ntasks=1
set -uo pipefail
t3=$1 count=$2 out=$3
shards=()
for ((k = 0; k < count; k++)); do shards+=("$out/shard-$k"); done
"$t3" merge "${shards[@]}" --csv "$out/events.csv" --pixels-csv "$out/pixels.csv" --log "$out/log.txt" \
  --summary "$out/summary.json" --report "$out/report.html" >"$out/stdout.txt" 2>"$out/stderr.txt"
status=$?
echo "$status" >"$out/status.part" && mv "$out/status.part" "$out/status"
exit "$status"
